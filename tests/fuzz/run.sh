#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one fuzz target.
#   run.sh check TARGET OUT RUNS SEEDS...     every seed, then RUNS new inputs from a fixed
#                                             seed (the test suite: repeatable)
#   run.sh search TARGET OUT SECONDS SEEDS... as long as asked; new inputs are kept in
#                                             OUT/corpus for the next search, faults as
#                                             OUT/crash-*, OUT/timeout-*, OUT/oom-*
# Seed folders are only read. A fault prints its report and the input's file; replay it with
# `TARGET FILE` (VT_FUZZ_TRACE=1 shows the logger's screen at every step).
set -e
mode=$1 target=$2 out=$3 amount=$4
shift 4
[ -x "$target" ] || { echo "no fuzz target $target"; exit 2; }
seeds=""
for d in "$@"; do [ -d "$d" ] && seeds="$seeds $d"; done
# A slow input is a hang to the operator; memory is bounded as on a small laptop.
common="-timeout=20 -rss_limit_mb=2048 -max_len=1024 -print_final_stats=1"
case "$mode" in
check)
    rm -rf "$out"
    mkdir -p "$out/new"
    # shellcheck disable=SC2086
    "$target" $common -seed=1 -runs="$amount" -artifact_prefix="$out/" "$out/new" $seeds
    rm -rf "$out/new"
    ;;
search)
    mkdir -p "$out/corpus"
    # Going on after a fault finds more than one; each is kept with its own file.
    # shellcheck disable=SC2086
    "$target" $common -max_total_time="$amount" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -artifact_prefix="$out/" "$out/corpus" $seeds
    found=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    echo "$(basename "$target"): $found fault input(s) in $out"
    ;;
*)
    echo "usage: run.sh check|search TARGET OUT RUNS|SECONDS SEEDS..."
    exit 2
    ;;
esac
