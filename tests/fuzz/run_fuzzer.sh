#!/usr/bin/env bash
# Runs one libFuzzer fuzzer from its seed corpus. The inputs it finds go to
# FUZZ_CORPUS when that names a folder to keep, else to one of this run's
# own; any input that breaks it is saved under <artifacts>/ to replay as
# <fuzzer> <artifacts>/crash-...
# Usage: run_fuzzer.sh <fuzzer> <seed corpus> <artifacts> [libFuzzer options]
set -euo pipefail
fuzzer=$1 seeds=$2 artifacts=$3
shift 3
if [[ -n "${FUZZ_CORPUS:-}" ]]; then
    corpus=$FUZZ_CORPUS
    mkdir -p "$corpus"
else
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$artifacts"
"$fuzzer" -seed=1 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$@" "$corpus" "$seeds"
