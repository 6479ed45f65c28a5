#!/usr/bin/env bash
# wine-conformance.sh CONFORMANCE.PY HOST.exe QUIZ.exe FAULT.exe: the table of
# cases against quiz.exe under Wine on a desktop (openbox, another program
# beside), played and read by the Windows host program beside it. Exits 77
# (skipped) when Wine, Xvfb, openbox or xterm cannot be had.
set -uo pipefail
[[ $# -eq 4 ]] || { echo "usage: wine-conformance.sh CONFORMANCE.PY HOST.exe QUIZ.exe FAULT.exe" >&2; exit 2; }
conformance=$1
shift
source "$(dirname "$0")/../win32/wine-prefix.sh"
windows_args "$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")"
on_desktop /usr/bin/python3 "$conformance" host wine "${windows_args[@]}"
