#!/usr/bin/env bash
# The quiz stays accessible where the session bus is found only as the
# socket "bus" in the runtime folder, as a systemd user session has it, with
# DBUS_SESSION_BUS_ADDRESS unset: keeping D-Bus from autolaunching a bus must
# not keep the program off this one. Runs the accessibility check of the
# desktop tests on such a bus.
# Usage: accessible_on_user_bus.sh <with_atspi_session.sh> <program> <checker...>
set -uo pipefail
for tool in dbus-daemon dbus-send Xvfb; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "skipped: python3-pyatspi is not installed" >&2; exit 77; }
with_atspi_session=$1
shift

runtime=$(mktemp -d)
chmod 700 "$runtime"
daemon=$(mktemp -d)
HOME=$daemon XDG_RUNTIME_DIR=$daemon \
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" 2>/dev/null &
bus=$!
trap 'kill "$bus" 2>/dev/null; wait "$bus" 2>/dev/null; rm -rf "$runtime" "$daemon"' EXIT
for _ in $(seq 200); do
    [[ -S "$runtime/bus" ]] && break
    kill -0 "$bus" 2>/dev/null || break
    sleep 0.05
done
[[ -S "$runtime/bus" ]] || { echo "FAIL: dbus-daemon did not listen at $runtime/bus" >&2; exit 1; }

# The session part of with_atspi_session.sh, on this bus instead of its own.
env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$runtime" "$with_atspi_session" --inside "$@"
