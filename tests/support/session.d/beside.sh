# shellcheck shell=bash
# Sourced: the program beside where programs open on a desktop of wm.sh: an
# xterm titled "Beside" that writes every key it receives to the file named
# in DESKTOP_KEYS_FILE, and has the focus once it is up.

beside_tools=(xterm)

start_beside() {
    local log=$SESSION_DIR/xterm.log xterm_pid active= beside_id
    export DESKTOP_KEYS_FILE=$SESSION_DIR/keys-beside
    : >"$DESKTOP_KEYS_FILE"
    # Raw mode: each key reaches cat, and the file, at once.
    xterm -title Beside -geometry 40x8+780+640 \
        -e sh -c 'stty raw -echo; exec cat >"$1"' sh "$DESKTOP_KEYS_FILE" >"$log" 2>&1 &
    xterm_pid=$!
    started "$xterm_pid"
    for _ in $(seq 300); do
        if [[ $DESKTOP_WM == none ]]; then
            # Nobody hands out the focus: the user's click would; xdotool
            # does it here once the xterm is viewable.
            beside_id=$(xdotool search --onlyvisible --name '^Beside$' 2>/dev/null | head -n 1)
            if [[ -n $beside_id ]] && xdotool windowfocus --sync "$beside_id" 2>/dev/null; then
                active=$beside_id
                break
            fi
        else
            active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -o '0x[0-9a-f]*$')
            if [[ -n "$active" && "$active" != 0x0 ]] &&
                xprop -id "$active" WM_NAME 2>/dev/null | grep -q '"Beside"'; then
                break
            fi
            active=
        fi
        kill -0 "$xterm_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n "$active" ]] || fail "the xterm beside did not come up active on $DESKTOP_WM: $(tail -n 3 "$log")"
}
