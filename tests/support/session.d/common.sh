# shellcheck shell=bash
# Sourced: what every part of a test session shares, and the scripts that
# start a display server themselves: messages, waits, and one list of what
# to stop at exit, walked backwards (what was started last goes first: the
# program before its display). The parts leave their logs in SESSION_DIR
# (session_scratch), where the checkers find them.

session_name=${session_name:-$(basename "$0")}
skip() { echo "skipped: $*" >&2; exit 77; }
fail() { echo "$session_name: $*" >&2; exit 1; }

# need TOOL...: a skip for the first one not installed.
need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

session_exit=()
# on_exit COMMAND...: run at exit, before everything registered earlier.
on_exit() { session_exit+=("$(printf '%q ' "$@")"); }
# stop_pid PID: ends the process and reaps it. A process can miss the
# signal (openbox at times does, and then polls on for ever): asked again
# after a second and killed after two, it never holds up the session's end.
stop_pid() {
    local tick
    kill "$1" 2>/dev/null
    for ((tick = 1; tick <= 200; tick++)); do
        pid_ended "$1" && break
        ((tick == 100)) && kill "$1" 2>/dev/null
        sleep 0.01
    done
    pid_ended "$1" || kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
# pid_ended PID: the process is gone or a zombie (ended, not yet reaped).
pid_ended() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    [[ ${stat##*) } == Z* ]]
}
# started PID: the process is stopped at exit.
started() { on_exit stop_pid "$1"; }
session_stop() {
    local i
    for ((i = ${#session_exit[@]} - 1; i >= 0; i--)); do
        eval "${session_exit[i]}"
    done
    session_exit=()
}
trap session_stop EXIT
# A signal ends the shell through its EXIT trap, which bash would skip.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# session_scratch: a new SESSION_DIR, removed at exit.
session_scratch() {
    SESSION_DIR=$(mktemp -d) || exit 1
    export SESSION_DIR
    on_exit rm -rf "$SESSION_DIR"
}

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

# private_runtime: XDG_RUNTIME_DIR a folder of this run alone, so that
# sockets of runs side by side, or of a desktop session of the same user,
# never meet.
private_runtime() {
    XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
    on_exit rm -rf "$XDG_RUNTIME_DIR"
}
