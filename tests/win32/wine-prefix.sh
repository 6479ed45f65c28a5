# Sourced by the scripts that run Windows programs under Wine: sets up a
# private X display (Xvfb) and a private Wine prefix with a Chinese locale and
# a CJK font, exports DISPLAY, WINEPREFIX and the rest for `wine`, and tears
# both down when the sourcing script exits. Exits 77 (skipped) when Wine or
# Xvfb is not installed, and 1 when an installed one fails. Creating the prefix takes seconds: source this once and
# run every program in it.
# WINE_PREFIX_TEMPLATE=DIR, a prefix made by wine-template.sh: the private
# prefix is a copy of it (under a second) instead of a new one (about 20 s).
# Without DIR/system.reg, a new one as before.

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v wine >/dev/null || skip "wine is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"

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
[[ -s $work/display ]] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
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

reg() { wine reg add "$@" /f >/dev/null 2>&1; }
# make_prefix: a new prefix at WINEPREFIX, set up for the tests.
make_prefix() {
    # The settings below go to wineboot's server, still running: no wait.
    wineboot -i >"$work/wineboot.log" 2>&1 ||
        { cat "$work/wineboot.log"; echo "FAIL: wine could not set up a prefix"; exit 1; }
    # Until on_desktop, no window manager: windows draw their own frames (a
    # managed window would make Wine wait for one, 2 s, at every destroy).
    reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
    # Wine's own fonts have no Chinese: every UI font draws in WenQuanYi.
    local face
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI" \
        "SimSun" "NSimSun" "Microsoft YaHei"; do
        reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei"
    done
    # Title-bar buttons are glyphs of Wine's Marlett font, which Wine does not
    # find in Debian's fonts-wine on its own: without it they read "0 1 r".
    local marlett=/usr/share/wine/fonts/marlett.ttf
    [[ -f $marlett ]] && ln -sf "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
    wineserver -w
}
# A copy keeps its symbolic links (dosdevices, the Marlett font) as they are;
# its wineserver is its own, found by the copy's own inode.
template=${WINE_PREFIX_TEMPLATE:-}
if [[ -n $template && -f $template/system.reg ]]; then
    cp -a --reflink=auto "$template" "$WINEPREFIX" ||
        { echo "FAIL: could not copy the Wine prefix $template"; exit 1; }
else
    [[ -z $template ]] || echo "note: no Wine prefix made at $template; making one here" >&2
    make_prefix
fi

# on_desktop [--alone] COMMAND...: COMMAND on a desktop of
# tests/support/x11/with-desktop (openbox without key or mouse bindings, so
# that every key typed reaches the programs; the xterm beside unless
# --alone), and Wine's X11 driver managed, as on a user's desktop: the
# manager decides focus and stacking. Its status, 77 when openbox (or xterm)
# is not installed.
on_desktop() {
    local x11
    x11=$(dirname "${BASH_SOURCE[0]}")/../support/x11
    # No wait for the wineserver to end (it lingers 3 s): the programs after
    # meet the same server, or one that starts from the registry it saved.
    reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y
    "$x11/with-desktop" --openbox-config "$x11/openbox-rc.xml" "$@"
}

# windows_args ARG...: the arguments in the array `windows_args`, absolute
# Unix paths turned into Windows ones.
windows_args() {
    windows_args=()
    local arg
    for arg in "$@"; do
        if [[ $arg == /* ]]; then windows_args+=("$(winepath -w "$arg")"); else windows_args+=("$arg"); fi
    done
}
