# Sourced by the scripts that run Windows programs under Wine: sets up a
# private X display (Xvfb) and a private Wine prefix with a Chinese locale and
# a CJK font (the x11 and wine parts of tests/support/session), exports
# DISPLAY, WINEPREFIX and the rest for `wine`, and tears both down when the
# sourcing script exits. Exits 77 (skipped) when Wine or Xvfb is not
# installed, and 1 when an installed one fails. Creating the prefix takes
# seconds: source this once and run every program in it.
# WINE_PREFIX_TEMPLATE=DIR, a prefix made by wine-template.sh: the private
# prefix is a copy of it (under a second) instead of a new one (about 20 s).
# Without DIR/system.reg, a new one as before.

wine_support=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../support
for part in common x11 wine; do
    # shellcheck source=/dev/null
    source "$wine_support/session.d/$part.sh"
done
need wine Xvfb "${wine_tools[@]}"
session_scratch
start_xvfb 1024x768x24
start_wine
reg() { wine_reg "$@"; }

# on_desktop [--alone] COMMAND...: COMMAND on a desktop of
# tests/support/session (openbox without key or mouse bindings, so that
# every key typed reaches the programs; the xterm beside unless --alone, and
# any other --wm NAME), and Wine's X11 driver managed, as on a user's
# desktop: the manager decides focus and stacking. With --wm none the
# driver is unmanaged, as Wine must be where no manager runs: a managed
# window waits for one at every unmap (2 s), and Wine gives the X input
# focus only to windows it does not leave to a manager. Its status, 77 when
# openbox (or xterm) is not installed.
on_desktop() {
    local parts=(--wm openbox --openbox-config "$wine_support/x11/openbox-rc.xml")
    local beside=(--beside) managed=Y
    while [[ ${1:-} == --* ]]; do
        case $1 in
        --alone) beside=(); shift ;;
        --wm)
            parts+=(--wm "$2")
            [[ $2 == none ]] && managed=N
            shift 2
            ;;
        *) break ;;
        esac
    done
    # No wait for the wineserver to end (it lingers 3 s): the programs after
    # meet the same server, or one that starts from the registry it saved.
    wine_reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed"
    "$wine_support/session" "${parts[@]}" "${beside[@]}" -- "$@"
}

# windows_args ARG...: the arguments in the array `windows_args`, absolute
# Unix paths turned into Windows ones as winepath -w turns them in this
# prefix (C: its drive_c, Z: the root), without a Wine process for each.
windows_args() {
    windows_args=()
    local arg drive_c
    drive_c=$(realpath -m "$WINEPREFIX/drive_c")
    for arg in "$@"; do
        if [[ $arg == "$drive_c"/* ]]; then
            arg=${arg#"$drive_c"}
            windows_args+=("C:${arg//\//\\}")
        elif [[ $arg == /* ]]; then
            windows_args+=("Z:${arg//\//\\}")
        else
            windows_args+=("$arg")
        fi
    done
}
