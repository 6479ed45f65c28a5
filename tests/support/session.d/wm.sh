# shellcheck shell=bash
# Sourced: a window manager on the X display in DISPLAY.
#
# NAME is openbox (an rc.xml of the caller's, else the stock one), metacity,
# mutter (its X11 window manager), icewm, kwin (kwin_x11), slow (the tests'
# x11_slow_manager at SLOW_MANAGER, mapping each window SLOW_MANAGER_MS late,
# as a loaded manager on a machine short of cores does) or none (no window
# manager at all). Each runs with its own home, configuration and, where it
# wants one, session bus, so that nothing of the user's decides what it does;
# each keeps its stock focus and stacking policy, without the key bindings
# that would take keys meant for the programs (Alt+F4 among them).

# wm_tools NAME: the programs NAME needs, in the array `wm_tools`; status 2
# for a name it does not know.
wm_tools() {
    case $1 in
    openbox) wm_tools=(openbox) ;;
    metacity) wm_tools=(metacity dbus-daemon) ;;
    mutter) wm_tools=(mutter dbus-daemon) ;;
    icewm) wm_tools=(icewm) ;;
    kwin) wm_tools=(kwin_x11 dbus-daemon) ;;
    none) wm_tools=(xdotool) ;;
    slow) wm_tools=("${SLOW_MANAGER:-x11_slow_manager}") ;;
    *) return 2 ;;
    esac
    wm_tools+=(xprop)
    # The throw-away windows' client (wm_settle).
    if [[ $1 == mutter ]]; then wm_tools+=(python3); fi
}

# The window manager's world: a home, configuration, runtime directory and
# GSettings of its own.
wm_world() {
    local world=$SESSION_DIR/wm
    wm_env=(HOME="$world/home" XDG_CONFIG_HOME="$world/config" XDG_DATA_HOME="$world/data"
        XDG_CACHE_HOME="$world/cache" XDG_RUNTIME_DIR="$world/runtime" GSETTINGS_BACKEND=keyfile)
    mkdir -p "$world/home" "$world/config/glib-2.0/settings" "$world/data" "$world/cache"
    mkdir -m 700 "$world/runtime"
}

# A session bus of its own for a window manager that wants one, gone with it.
wm_bus() {
    local bus=$SESSION_DIR/wm/bus pid
    # In the window manager's world: what it starts on the bus (KDE's
    # shortcut daemon) reads and writes the scratch home, not the user's.
    env "${wm_env[@]}" dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$bus" >"$SESSION_DIR/wm-dbus.log" 2>&1 &
    pid=$!
    started "$pid"
    wait_until "no session bus for $WM_NAME" "$pid" "$SESSION_DIR/wm-dbus.log" test -S "$bus"
    wm_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$bus")
}

# wm_up: a window manager has taken the display. A manager that has gone
# leaves its _NET_SUPPORTING_WM_CHECK on the root of a display that outlives
# it (the next session on the caller's display): the window it names must
# still exist and name itself.
wm_up() {
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*$') || return 1
    xprop -id "$id" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $id\$"
}
# wm_alive: the window manager still runs (always, for none).
wm_alive() { [[ -z ${WM_PID:-} ]] || kill -0 "$WM_PID" 2>/dev/null; }

# start_wm NAME [OPENBOX_RC]: starts NAME and waits until it manages the
# display; exports DESKTOP_WM=NAME. One that ends at once, before it manages
# anything, cannot run here (no GL, root refused, no session): a skip; one
# that runs but never gets there, or openbox ending, is a failure.
start_wm() {
    WM_NAME=$1
    WM_PID=
    local config=() command=() binding key action
    [[ -n ${2:-} ]] && config=(--config-file "$(realpath "$2")")
    wm_world
    case $WM_NAME in
    metacity | mutter)
        # GNOME's stock policy (focus-new-windows 'smart', focus-stealing
        # prevention), without its key bindings.
        {
            echo "[org/gnome/desktop/wm/keybindings]"
            for binding in close activate-window-menu switch-applications switch-windows \
                switch-group switch-panels cycle-windows cycle-group begin-move begin-resize \
                toggle-maximized minimize panel-main-menu panel-run-dialog; do
                echo "$binding=@as []"
            done
            echo "[org/gnome/mutter/keybindings]"
            echo "toggle-tiled-left=@as []"
            echo "toggle-tiled-right=@as []"
            echo "[org/gnome/desktop/wm/preferences]"
            echo "mouse-button-modifier=''"
        } >"$SESSION_DIR/wm/config/glib-2.0/settings/keyfile"
        wm_bus
        # No accessibility bridge of its own: it would start an accessibility
        # bus on its private session bus and name it on the root window, where
        # the tests' screen-reader side would then look instead of the quiz's.
        wm_env+=(NO_AT_BRIDGE=1)
        if [[ $WM_NAME == metacity ]]; then
            command=(metacity --replace --sm-disable)
        else
            command=(mutter --x11 --replace --sm-disable)
        fi
        ;;
    icewm)
        # Its stock focus rules (click to focus, new windows focused), no task
        # bar, and none of its global keys.
        mkdir -p "$SESSION_DIR/wm/icewm"
        {
            echo 'ShowTaskBar=0'
            echo 'TaskBarAutoHide=0'
            echo 'ShowWelcome=0'
            echo 'SupportSemitransparency=0'
            for key in KeyWinClose KeyWinMenu KeySysSwitchNext KeySysSwitchLast KeySysWinMenu \
                KeySysMenu KeySysWindowList KeySysRun KeyWinMove KeyWinSize KeyWinMaximize \
                KeyWinMinimize KeyWinHide KeyWinRaise KeyWinLower KeySysWinNext KeySysWinPrev \
                KeySysDialog KeySysAddressBar; do
                echo "$key=\"\""
            done
        } >"$SESSION_DIR/wm/icewm/preferences"
        : >"$SESSION_DIR/wm/icewm/keys"
        : >"$SESSION_DIR/wm/icewm/toolbar"
        wm_env+=(ICEWM_PRIVCFG="$SESSION_DIR/wm/icewm")
        command=(icewm --replace)
        ;;
    kwin)
        # KWin's stock focus-stealing prevention (low), without the global
        # shortcuts that take keys (its shortcut daemon's own file).
        printf '[Compositing]\nEnabled=false\n' >"$SESSION_DIR/wm/config/kwinrc"
        {
            echo "[kwin]"
            for action in "Window Close" "Walk Through Windows" "Walk Through Windows (Reverse)" \
                "Window Operations Menu" "Window Maximize" "Window Minimize" "Window Move" \
                "Window Resize" "Kill Window"; do
                echo "$action=none,none,$action"
            done
        } >"$SESSION_DIR/wm/config/kglobalshortcutsrc"
        wm_bus
        command=(kwin_x11 --replace)
        # What a Plasma session tells its programs of the desktop.
        export XDG_CURRENT_DESKTOP=KDE
        ;;
    openbox)
        # As it always ran: only its configuration directory of its own.
        wm_env=(XDG_CONFIG_HOME="$SESSION_DIR/wm/config")
        command=(openbox --sm-disable "${config[@]}")
        ;;
    slow) command=("${SLOW_MANAGER:-x11_slow_manager}" "${SLOW_MANAGER_MS:-300}") ;;
    none) ;;
    esac

    local log=$SESSION_DIR/wm.log
    if [[ ${#command[@]} -gt 0 ]]; then
        env "${wm_env[@]}" "${command[@]}" >"$log" 2>&1 &
        WM_PID=$!
        started "$WM_PID"
        for _ in $(seq 600); do
            wm_up && break
            wm_alive || break
            sleep 0.1
        done
        if ! wm_up || ! wm_alive; then
            [[ $WM_NAME != openbox && $WM_NAME != slow ]] && ! wm_alive &&
                skip "$WM_NAME cannot start here: $(tail -n 3 "$log" | tr '\n' ' ')"
            fail "$WM_NAME did not start: $(tail -n 3 "$log")"
        fi
        [[ $WM_NAME == mutter ]] && wm_settle
    fi
    export DESKTOP_WM=$WM_NAME
}

# wm_settle: maps throw-away windows until the window manager maps them
# promptly (tests/support/x11/map_settle.py): mutter, just started, takes far
# longer over its first few windows of any client (50-250 ms, about 12 ms
# after), and over the first page that a client focuses at a user's pace
# (about 140 ms), and the programs tested would otherwise meet that warming
# up instead of the desktop users have. The others map their first windows as
# promptly as any (openbox at most 7 ms, KWin and metacity 14 ms), and skip
# it. Its figures go to stderr.
wm_settle() {
    local log=$SESSION_DIR/map-settle.log
    "$(dirname "${BASH_SOURCE[0]}")/../x11/map_settle.py" >"$log" 2>&1 ||
        fail "throw-away windows on $WM_NAME: $(tail -n 3 "$log")"
    echo "${session_name:-session}: $WM_NAME: $(tail -n 1 "$log")" >&2
}

# wm_outlived: fails when the window manager ended before now.
wm_outlived() { wm_alive || fail "$WM_NAME ended: $(tail -n 3 "$SESSION_DIR/wm.log")"; }
