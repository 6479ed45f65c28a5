# shellcheck shell=bash
# Sourced: a headless Wayland compositor of this run's own, weston or sway,
# with WAYLAND_DISPLAY naming its socket and COMPOSITOR_LOG the file of its
# protocol log (every request its clients make): weston's own
# --logger-scopes=proto log ($SESSION_DIR/weston.log), or libwayland's
# server-side trace for sway (WAYLAND_DEBUG=server; no bar and no Xwayland,
# so that the program run is its only client).
#
# sway refuses to run as root: as root it runs as the system user
# quiz-compositor (made once, with no home, no shell and no password, if it
# is missing), and the socket, in a runtime directory of that user, is given
# by its full path (root reaches it all the same).

# compositor_tools NAME: the programs NAME needs, in `compositor_tools`;
# status 2 for a name it does not know.
compositor_tools() {
    case $1 in
    weston) compositor_tools=(weston) ;;
    sway) compositor_tools=(sway swaymsg setpriv) ;;
    *) return 2 ;;
    esac
}

compositor_alive() { kill -0 "$COMPOSITOR_PID" 2>/dev/null; }
# compositor_up NAME PROBE...: until PROBE holds; a compositor that ends
# first cannot run here (a skip), one that never gets there is a failure.
compositor_up() {
    local name=$1 out=$SESSION_DIR/compositor.out
    shift
    for _ in $(seq 300); do
        "$@" && return 0
        compositor_alive || skip "$name cannot start here: $(tail -n 3 "$out" | tr '\n' ' ')"
        sleep 0.1
    done
    fail "$name did not start: $(tail -n 3 "$out")"
}

# start_weston [WIDTHxHEIGHT]: weston, 1024x768 unless given. --debug lets
# weston-screenshooter take the compositor's picture.
start_weston() {
    local size=${1:-1024x768}
    if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
        XDG_RUNTIME_DIR=$SESSION_DIR/runtime
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        export XDG_RUNTIME_DIR
    fi
    export COMPOSITOR_LOG=$SESSION_DIR/weston.log
    : >"$COMPOSITOR_LOG"
    local socket=quiz-session-$$
    weston --backend=headless-backend.so --use-pixman --width="${size%x*}" --height="${size#*x}" \
        --socket="$socket" --idle-time=0 --debug --log="$COMPOSITOR_LOG" --logger-scopes=log,proto \
        >"$SESSION_DIR/compositor.out" 2>&1 &
    COMPOSITOR_PID=$!
    started "$COMPOSITOR_PID"
    weston_up() { [[ -S $XDG_RUNTIME_DIR/$socket ]] && grep -q "desktop-shell.so" "$COMPOSITOR_LOG"; }
    compositor_up weston weston_up
    export WAYLAND_DISPLAY=$socket
}

# start_sway [WIDTHxHEIGHT]: sway, 1024x768 unless given.
start_sway() {
    local size=${1:-1024x768} as=() runtime=$SESSION_DIR/runtime user
    chmod 755 "$SESSION_DIR"
    mkdir -m 700 "$runtime"
    if [[ $(id -u) -eq 0 ]]; then
        user=quiz-compositor
        if ! id -u "$user" >/dev/null 2>&1; then
            # Another run may make it at the same moment: then it is there.
            useradd --system --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin "$user" 2>/dev/null || id -u "$user" >/dev/null 2>&1 ||
                skip "no unprivileged user for sway (useradd failed)"
        fi
        chown "$user:" "$runtime"
        as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
    fi
    printf 'output HEADLESS-1 resolution %s\nxwayland disable\n' "$size" >"$SESSION_DIR/sway.config"
    chmod 644 "$SESSION_DIR/sway.config"
    export COMPOSITOR_LOG=$SESSION_DIR/protocol.log
    : >"$COMPOSITOR_LOG"
    # Only what sway needs: nothing of the caller's session leaks in. Its
    # messages go to the protocol log too: they tell why it ended.
    "${as[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        WAYLAND_DEBUG=server sway --config "$SESSION_DIR/sway.config" \
        >"$SESSION_DIR/compositor.out" 2>"$COMPOSITOR_LOG" &
    COMPOSITOR_PID=$!
    started "$COMPOSITOR_PID"
    sway_up() {
        local ipc
        ipc=$(compgen -G "$runtime/sway-ipc.*.sock" | head -n 1)
        [[ -n $ipc ]] && compgen -G "$runtime/wayland-[0-9]" >/dev/null &&
            SWAYSOCK=$ipc swaymsg -t get_outputs >/dev/null 2>&1
    }
    compositor_up sway sway_up
    WAYLAND_DISPLAY=$(compgen -G "$runtime/wayland-[0-9]" | head -n 1)
    export WAYLAND_DISPLAY
}

# start_compositor NAME [WIDTHxHEIGHT]: the compositor NAME; DISPLAY unset,
# so that nothing the program runs meets an X server instead.
start_compositor() {
    COMPOSITOR_NAME=$1
    unset DISPLAY
    "start_$1" "${@:2}"
}

# compositor_outlived: fails when the compositor ended before now.
compositor_outlived() {
    compositor_alive || fail "$COMPOSITOR_NAME ended: $(tail -n 3 "$SESSION_DIR/compositor.out")"
}
