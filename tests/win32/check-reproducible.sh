#!/usr/bin/env bash
# check-reproducible.sh SOURCE_DIR QUIZ_EXE
# Builds quiz.exe once more, in a fresh build tree elsewhere, and compares the
# two byte for byte: no time stamp, path or other trace of the build may differ.
set -euo pipefail
source_dir=$1
built=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$source_dir"
cmake --preset win32 -B "$work/build" -DQUIZ_BUILD_TESTS=OFF >"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
cmake --build "$work/build" --target quiz_win32 -j "$(nproc)" >>"$work/log" 2>&1 ||
    { cat "$work/log"; exit 1; }
if cmp "$built" "$work/build/bin/quiz.exe"; then
    echo "ok: a second build in another directory gives the same $(stat -c %s "$built") bytes"
else
    echo "FAIL: quiz.exe differs between two builds"
    exit 1
fi
