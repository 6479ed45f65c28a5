# shellcheck shell=bash
# Sourced: a session bus of this run's own, listening as the socket "bus" of
# the runtime folder, where a systemd user session has it. The session bus
# starts the accessibility bus on the first call for it (a11y_bus_up), not
# before: a program that looks for one at its start finds none yet, as on a
# desktop where nothing has asked for it.

buses_tools=(dbus-daemon dbus-send)

# a11y_bus_up: the accessibility bus answers (started if it was not).
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1
}

# start_buses: after the display, so that what the bus starts (the
# accessibility bus, naming itself on the X root window) meets this run's
# display, not the caller's.
start_buses() {
    local bus=$XDG_RUNTIME_DIR/bus log=$SESSION_DIR/dbus.log pid
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus" >"$log" 2>&1 &
    pid=$!
    started "$pid"
    wait_until "no session bus" "$pid" "$log" test -S "$bus"
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$bus
    unset DBUS_SESSION_BUS_PID DBUS_SESSION_BUS_WINDOWID AT_SPI_BUS_ADDRESS
}
