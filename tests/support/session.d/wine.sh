# shellcheck shell=bash
# Sourced: a private Wine prefix with a Chinese locale and a CJK font, on the
# X display in DISPLAY; exports WINEPREFIX and the rest for `wine`, and ends
# its wineserver at exit. Creating a prefix takes seconds: make one and run
# every program in it.
# WINE_PREFIX_TEMPLATE=DIR, a prefix made by tests/win32/wine-template.sh:
# the prefix is a copy of it (under a second) instead of a new one (about
# 20 s). Without DIR/system.reg, a new one as before.

wine_tools=(wine wineboot wineserver)

wine_reg() { wine reg add "$@" /f >/dev/null 2>&1; }

# make_wine_prefix: a new prefix at WINEPREFIX, set up for the tests.
make_wine_prefix() {
    local log=$SESSION_DIR/wineboot.log face
    # The settings below go to wineboot's server, still running: no wait.
    wineboot -i >"$log" 2>&1 || { cat "$log" >&2; fail "wine could not set up a prefix"; }
    # Until a window manager runs, none: windows draw their own frames (a
    # managed window would make Wine wait for one, 2 s, at every destroy).
    wine_reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d N
    # Wine's own fonts have no Chinese: every UI font draws in WenQuanYi.
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI" \
        "SimSun" "NSimSun" "Microsoft YaHei"; do
        wine_reg 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "WenQuanYi Micro Hei"
    done
    # Title-bar buttons are glyphs of Wine's Marlett font, which Wine does not
    # find in Debian's fonts-wine on its own: without it they read "0 1 r".
    local marlett=/usr/share/wine/fonts/marlett.ttf
    [[ -f $marlett ]] && ln -sf "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf"
    wineserver -w
}

start_wine() {
    export WINEPREFIX=$SESSION_DIR/prefix WINEARCH=win32 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer dialogs
    on_exit wine_stop

    # The program's texts are Chinese: a Chinese locale, generated if root can.
    if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
        [[ $(id -u) -eq 0 ]] && command -v localedef >/dev/null &&
            localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 2>/dev/null
    fi
    if locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
        export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
    fi

    # A copy keeps its symbolic links (dosdevices, the Marlett font) as they
    # are; its wineserver is its own, found by the copy's own inode.
    local template=${WINE_PREFIX_TEMPLATE:-}
    if [[ -n $template && -f $template/system.reg ]]; then
        cp -a --reflink=auto "$template" "$WINEPREFIX" || fail "could not copy the Wine prefix $template"
    else
        [[ -z $template ]] || echo "note: no Wine prefix made at $template; making one here" >&2
        make_wine_prefix
    fi
}

wine_stop() {
    [[ -d $WINEPREFIX ]] && WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null
    return 0
}
