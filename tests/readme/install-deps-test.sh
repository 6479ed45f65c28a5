#!/usr/bin/env bash
# scripts/install-deps while another install holds dpkg's lock: it waits for
# the lock instead of failing on it, and then names the package it cannot
# install, with apt's reason. Needs root or sudo, and the package sources.
set -uo pipefail
cd "$(dirname "$0")/../.."
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null || { echo "skipped: needs root or sudo without a password" >&2; exit 77; }
    as_root=(sudo -n)
else
    as_root=()
fi
work=$(mktemp -d)
trap 'touch "$work/release"; kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
echo quiz-no-such-package-at-all >"$work/list.txt"

# Another "install": a process holding the lock, as dpkg does, until
# install-deps has been seen waiting for it (however long its apt-get update
# takes first) or for at most 120 s.
"${as_root[@]}" python3 -c '
import fcntl, os, sys, time
lock = open("/var/lib/dpkg/lock-frontend", "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
deadline = time.monotonic() + 120
while not os.path.exists(sys.argv[1]) and time.monotonic() < deadline:
    time.sleep(0.1)' "$work/release" >"$work/holder" &
holder=$!
for _ in $(seq 100); do
    grep -q held "$work/holder" 2>/dev/null && break
    sleep 0.1
done
grep -q held "$work/holder" || { echo "FAIL: could not take dpkg's lock" >&2; exit 1; }

scripts/install-deps "$work/list.txt" >"$work/out" 2>&1 &
installer=$!
for _ in $(seq 1200); do
    grep -q 'Waiting for cache lock' "$work/out" 2>/dev/null && break
    kill -0 "$installer" 2>/dev/null || break
    sleep 0.1
done
# Seen waiting (or ended, or not within 120 s): the other install ends.
touch "$work/release"
wait "$installer"
status=$?
failures=0
check() { grep -q "$1" "$work/out" || { echo "FAIL: $2" >&2; failures=$((failures + 1)); }; }
[[ $status -ne 0 ]] || { echo "FAIL: a package that does not exist was reported installed" >&2; failures=1; }
check 'Waiting for cache lock' "install-deps did not wait for the lock"
check 'install-deps: cannot install quiz-no-such-package-at-all:' "the package it cannot install is not named"
check 'Unable to locate package' "apt's reason is not given"
if grep -q 'Could not get lock' "$work/out" && ! grep -q 'Waiting for cache lock' "$work/out"; then
    echo "FAIL: install-deps gave up on the lock" >&2
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] || { cat "$work/out" >&2; exit 1; }
echo "install-deps waited for the lock and named the package it cannot install"
