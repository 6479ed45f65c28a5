#!/usr/bin/env bash
# with_atspi_session.sh [--wayland | --screen-reader] PROGRAM CHECKER...:
# runs PROGRAM on a private display with its own session bus and
# accessibility bus, runs CHECKER (a command) against it, and exits with
# CHECKER's status. The display is an X server (Xvfb) by default; with
# --wayland a headless Wayland compositor (weston), whose protocol log
# CHECKER finds in $SESSION_DIR/weston.log; with --screen-reader an X server
# with a window manager (openbox) and the Orca screen reader, whose debug log
# CHECKER finds in $SESSION_DIR/orca.log. Exits 77 (skipped) when a tool it
# needs is not installed, never passing in its place; a tool that is there but
# fails to start is a failure.
set -uo pipefail

skip() { echo "skipped: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mode=x11
case "${1:-}" in
--wayland) mode=wayland; shift ;;
--screen-reader) mode=screen-reader; shift ;;
esac

if [[ "${1:-}" != --inside ]]; then
    tools=(dbus-run-session dbus-send)
    case $mode in
    x11) tools+=(Xvfb) ;;
    wayland) tools+=(weston) ;;
    screen-reader) tools+=(Xvfb openbox xprop xdotool orca speech-dispatcher script unshare) ;;
    esac
    for tool in "${tools[@]}"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
    if [[ $mode == wayland ]]; then
        compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
            skip "Qt's Wayland plugin (qt6-wayland) is not installed"
    fi
    if [[ $mode == screen-reader ]]; then
        compgen -G "/usr/lib/speech-dispatcher-modules/sd_generic" >/dev/null ||
            compgen -G "/usr/lib/*/speech-dispatcher-modules/sd_generic" >/dev/null ||
            skip "speech-dispatcher's generic output module is not installed"
    fi
    # The buses' sockets go to a runtime directory of this run alone, so that
    # runs side by side, or a desktop session of the same user, do not meet.
    XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
    export XDG_RUNTIME_DIR
    flag=()
    [[ $mode != x11 ]] && flag=("--$mode")
    session=(dbus-run-session -- "$0" "${flag[@]}" --inside "$@")
    if [[ $mode == screen-reader ]]; then
        # Orca will not start while another Orca of this user runs anywhere on
        # the machine (and --replace would end them): a process namespace of
        # its own hides the others from it, and ends everything in it at exit.
        for user in "" "--user --map-root-user"; do
            # shellcheck disable=SC2086 # the options are words
            if unshare $user --pid --fork --mount-proc true 2>/dev/null; then
                exec unshare $user --pid --fork --mount-proc -- "${session[@]}"
            fi
        done
        fail "no process namespace could be made for Orca (unshare refused)"
    fi
    exec "${session[@]}"
fi
shift
program=$1
shift

scratch=$(mktemp -d)
export SESSION_DIR=$scratch
pids=()
# What was started last goes first: the program before its display.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$scratch" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

# wait_until <what> <pid> <log> <command...>: polls the command until it
# succeeds; fails, showing the end of the log, once the process pid (when
# given) has ended or after 60 s, a limit that only ends a wait that would
# never end.
wait_until() {
    local what=$1 pid=$2 log=$3 _
    shift 3
    for _ in $(seq 600); do
        "$@" && return 0
        [[ -n $pid ]] && ! kill -0 "$pid" 2>/dev/null && break
        sleep 0.1
    done
    fail "$what${log:+: $(tail -n 5 "$log" 2>/dev/null)}"
}

start_xvfb() {
    # A free display: Xvfb writes the number it took once it accepts clients.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" \
        2>"$scratch/xvfb.log" &
    pids+=($!)
    wait_until "Xvfb did not start" $! "$scratch/xvfb.log" test -s "$scratch/display"
    export DISPLAY=":$(head -n 1 "$scratch/display")"
}

start_weston() {
    # The socket's name is this run's own; the protocol log shows every
    # window (xdg_toplevel) the program makes and destroys. --debug lets
    # weston-screenshooter take the compositor's picture.
    export WAYLAND_DISPLAY=quiz-test-$$
    weston --backend=headless-backend.so --use-pixman --width=800 --height=600 \
        --socket="$WAYLAND_DISPLAY" --idle-time=0 --debug \
        --log="$scratch/weston.log" --logger-scopes=log,proto >"$scratch/weston.out" 2>&1 &
    pids+=($!)
    weston_up() {
        [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && grep -q "desktop-shell.so" "$scratch/weston.log"
    }
    wait_until "weston did not start" $! "$scratch/weston.out" weston_up
}

xprop_quiet() { xprop "$@" >/dev/null 2>&1; }

start_openbox() {
    openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    pids+=($!)
    wait_until "openbox did not start" $! "$scratch/openbox.log" \
        xprop_quiet -root -notype _NET_SUPPORTING_WM_CHECK
}

# Orca with its own home, and speech-dispatcher with an output module that
# only writes what it is given to $SESSION_DIR/spoken.txt: no sound device is
# needed (ALSA's null device for anything that plays audio all the same).
start_orca() {
    export HOME=$scratch/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher/modules" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "log" "sd_generic" "log.conf"
DefaultModule log
EOF
    cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/log.conf" <<EOF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >>$scratch/spoken.txt"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "female1" "log"
EOF
    # Orca's debug file is written through a terminal, so that each line
    # reaches the log at once instead of when a buffer fills. Its own words
    # in English, whatever the caller's locale, for the wait below.
    LC_ALL=C.UTF-8 LANGUAGE= script -qfec "orca --debug-file /dev/tty" "$scratch/orca.log" \
        </dev/null >/dev/null 2>&1 &
    pids+=($!)
    # Orca listens once it has spoken; speech-dispatcher's module has written
    # it down once speech goes through.
    wait_until "Orca did not start" $! "$scratch/orca.log" \
        grep -qs "SPEECH OUTPUT: 'Screen reader on.'" "$scratch/orca.log"
    wait_until "speech-dispatcher did not speak" $! \
        "$XDG_CACHE_HOME/speech-dispatcher/log/speech-dispatcher.log" \
        grep -qs "Screen reader on" "$scratch/spoken.txt"
}

# The session bus starts the accessibility bus on the first call for it.
bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1
}

platform=xcb
case $mode in
x11) start_xvfb ;;
wayland) unset DISPLAY; start_weston; platform=wayland ;;
screen-reader) start_xvfb; start_openbox ;;
esac
wait_until "the accessibility bus (org.a11y.Bus) did not start" "" "" bus_up
[[ $mode == screen-reader ]] && start_orca

# Qt bridges to AT-SPI only when asked to, or when a screen reader is known
# to run; the first is the one a test can set.
QT_QPA_PLATFORM=$platform QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$program" &
pids+=($!)
"$@"
