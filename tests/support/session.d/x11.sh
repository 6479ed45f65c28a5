# shellcheck shell=bash
# Sourced: an X server of this run's own.

# start_xvfb [SCREEN]: a new Xvfb (screen SCREEN, 1280x1024x24 unless given)
# on a display number the server picks itself, so that runs in parallel
# never share one; exports DISPLAY and XVFB_PID. Without -noreset, the
# server would drop its root window's properties whenever its last client
# left.
start_xvfb() {
    local screen=${1:-1280x1024x24} log=$SESSION_DIR/xvfb.log
    : >"$SESSION_DIR/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$SESSION_DIR/display" \
        >"$log" 2>&1 &
    XVFB_PID=$!
    started "$XVFB_PID"
    wait_until "Xvfb did not start" "$XVFB_PID" "$log" test -s "$SESSION_DIR/display"
    DISPLAY=:$(head -n 1 "$SESSION_DIR/display")
    export DISPLAY
    unset WAYLAND_DISPLAY
}
