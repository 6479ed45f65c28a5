#!/usr/bin/env bash
# quiz-text through a whole walk under strace: it writes no file, changes
# nothing on disk, opens no internet socket, and its command line changes
# nothing (a style sheet it is handed is never even opened).
# Usage: quiz_text_noio.sh <quiz-text>
set -uo pipefail
program=$(realpath "$1")
fixture=$(dirname "$0")/../fixture/quiz_fixture.py
. "$(dirname "$0")/noio.sh"

noio_require_ptrace
noio_fresh_home
noio_self_check

# Every question answered by the key (the tests' fixture), then the result
# page closed.
key=$(/usr/bin/python3 "$fixture" key-options) || exit 1
walk=$'\n\n'
for option in $key; do walk+="$option"$'\n\n'; done
walk+=$'q\n'
all_right=$(/usr/bin/python3 "$fixture" result-text "$(/usr/bin/python3 "$fixture" max-score)") || exit 1
stylesheet=$NOIO_DIR/given.qss
echo 'QWidget { background: red }' >"$stylesheet"
out=$NOIO_DIR/out

printf '%s' "$walk" | noio_trace "$out/plain.trace" "$program" >"$out/plain.out" 2>"$out/plain.err"
echo "status $?" >>"$out/plain.err"
printf '%s' "$walk" | noio_trace "$out/args.trace" "$program" -stylesheet "$stylesheet" \
    -platform xcb --help -session x -reverse >"$out/args.out" 2>"$out/args.err"
echo "status $?" >>"$out/args.err"

noio_expect_clean "$out/plain.trace"
noio_expect_clean "$out/args.trace" "$stylesheet"
noio_expect_nothing_written

if ! grep -qF "$all_right" "$out/plain.out" || [[ "$(cat "$out/plain.err")" != "status 0" ]]; then
    echo "FAIL: the walk did not reach the result page cleanly" >&2
    cat "$out/plain.out" "$out/plain.err" >&2
    exit 1
fi
if ! cmp -s "$out/plain.out" "$out/args.out" || ! cmp -s "$out/plain.err" "$out/args.err"; then
    echo "FAIL: the command line changed what the program did" >&2
    diff "$out/plain.out" "$out/args.out" >&2
    diff "$out/plain.err" "$out/args.err" >&2
    exit 1
fi
echo "quiz-text: no file written, nothing changed, no network; the command line ignored"
