#!/usr/bin/env bash
# wine-template.sh DIR
# Makes at DIR the Wine prefix of wine-prefix.sh once, for the scripts that
# source it with WINE_PREFIX_TEMPLATE=DIR to copy instead of making their own.
# DIR appears whole or not at all: it is filled beside and then renamed.
# Exits 77 (skipped) when Wine or Xvfb is not installed.
set -uo pipefail
[[ $# -eq 1 ]] || { echo "usage: wine-template.sh DIR" >&2; exit 2; }
out=$(realpath -m "$1")
unset WINE_PREFIX_TEMPLATE
source "$(dirname "$0")/wine-prefix.sh"
# make_prefix has waited for the prefix's wineserver to end: every registry
# write is on disk.
rm -rf "$out" "$out.new"
mkdir -p "$(dirname "$out")"
cp -a "$WINEPREFIX" "$out.new" && mv -T "$out.new" "$out" ||
    { rm -rf "$out.new"; echo "FAIL: could not write the Wine prefix to $out"; exit 1; }
echo "made the Wine prefix $out"
