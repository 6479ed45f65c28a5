# shellcheck shell=bash
# Sourced: the Orca screen reader, with its own home, and speech-dispatcher
# with an output module that only writes what it is given to
# $SESSION_DIR/spoken.txt: no sound device is needed (ALSA's null device for
# anything that plays audio all the same). Orca's debug log is
# $SESSION_DIR/orca.log.

orca_tools=(orca speech-dispatcher script unshare dbus-send)

# orca_installed: a skip unless speech-dispatcher's generic module is there.
orca_installed() {
    compgen -G "/usr/lib/speech-dispatcher-modules/sd_generic" >/dev/null ||
        compgen -G "/usr/lib/*/speech-dispatcher-modules/sd_generic" >/dev/null ||
        skip "speech-dispatcher's generic output module is not installed"
}

# orca_namespace COMMAND...: Orca will not start while another Orca of this
# user runs anywhere on the machine (and --replace would end them): a process
# namespace of its own hides the others from it, and ends everything in it
# at exit. Runs COMMAND there in place of this shell.
orca_namespace() {
    local user
    for user in "" "--user --map-root-user"; do
        # shellcheck disable=SC2086 # the options are words
        if unshare $user --pid --fork --mount-proc true 2>/dev/null; then
            # Ended with the namespace's shell's own cleanup if unshare ends.
            exec unshare $user --pid --fork --mount-proc --kill-child=TERM -- "$@"
        fi
    done
    fail "no process namespace could be made for Orca (unshare refused)"
}

start_orca() {
    local log=$SESSION_DIR/orca.log pid
    wait_until "the accessibility bus (org.a11y.Bus) did not start" "" "" a11y_bus_up
    export HOME=$SESSION_DIR/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher/modules" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "log" "sd_generic" "log.conf"
DefaultModule log
CONF
    cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/log.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >>$SESSION_DIR/spoken.txt"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "female1" "log"
CONF
    # Orca's debug file is written through a terminal, so that each line
    # reaches the log at once instead of when a buffer fills. Its own words
    # in English, whatever the caller's locale, for the wait below.
    LC_ALL=C.UTF-8 LANGUAGE= script -qfec "orca --debug-file /dev/tty" "$log" \
        </dev/null >/dev/null 2>&1 &
    pid=$!
    started "$pid"
    # Orca listens once it has spoken; speech-dispatcher's module has written
    # it down once speech goes through.
    wait_until "Orca did not start" "$pid" "$log" \
        grep -qs "SPEECH OUTPUT: 'Screen reader on.'" "$log"
    wait_until "speech-dispatcher did not speak" "$pid" \
        "$XDG_CACHE_HOME/speech-dispatcher/log/speech-dispatcher.log" \
        grep -qs "Screen reader on" "$SESSION_DIR/spoken.txt"
}
