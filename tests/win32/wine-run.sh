#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]
# Runs a Windows program under Wine in a private prefix on a private X
# display (Xvfb), with a Chinese locale and a CJK font, and exits with the
# program's status. Arguments that are absolute Unix paths are handed over as
# Windows paths. Exits 77 (skipped) when Wine or Xvfb cannot be had.
# WINE_RUN_HOLD=COMMAND runs COMMAND (with DISPLAY set) while the program runs.
set -uo pipefail

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v wine >/dev/null || skip "wine is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
[[ $# -ge 1 ]] || { echo "usage: wine-run.sh PROGRAM.exe [ARG...]" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [[ -d $work/prefix ]] && WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s $work/display ]] || { cat "$work/xvfb.log"; skip "Xvfb did not start"; }
export DISPLAY=:$(head -n1 "$work/display")

export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs

# The program's texts are Chinese: a Chinese locale, generated if root can.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    [[ $(id -u) -eq 0 ]] && command -v localedef >/dev/null &&
        localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 2>/dev/null
fi
if locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
fi

wineboot -i >"$work/wineboot.log" 2>&1 && wineserver -w ||
    { cat "$work/wineboot.log"; skip "wine could not set up a prefix"; }
reg() { wine reg add "$@" /f >/dev/null 2>&1; }
# Windows draw their own frames, without a window manager.
reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
# Wine's own fonts have no Chinese: every UI font draws in WenQuanYi.
for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI" \
    "SimSun" "NSimSun" "Microsoft YaHei"; do
    reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei"
done
# Title-bar buttons are glyphs of Wine's Marlett font, which Wine does not
# find in Debian's fonts-wine on its own: without it they read "0 1 r".
marlett=/usr/share/wine/fonts/marlett.ttf
[[ -f $marlett ]] && ln -sf "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
wineserver -w

program=$(winepath -w "$1")
shift
args=()
for arg in "$@"; do
    if [[ $arg == /* ]]; then args+=("$(winepath -w "$arg")"); else args+=("$arg"); fi
done

if [[ -n ${WINE_RUN_HOLD:-} ]]; then
    wine "$program" "${args[@]}" &
    program_pid=$!
    bash -c "$WINE_RUN_HOLD"
    wait "$program_pid"
else
    wine "$program" "${args[@]}"
fi
