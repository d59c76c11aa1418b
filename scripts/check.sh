#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Keeps the tree clean: every source as .clang-format lays it out, and the programs' sources
# free of .clang-tidy's findings, read through the compile database of BUILD (configured).
# Names what it finds and ends with a failure when there is any.
# Usage: scripts/check.sh [BUILD] [JOBS]
cd "$(dirname "$0")/.." || exit 2
build=${1:-build}
jobs=${2:-2}
layers="base screen keyboard speaker clock printer platform logfiles club logger sorter export"
status=0

# Formatting, over the tests and the benchmarks too.
unformatted=$(find $layers tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort |
    xargs -P "$jobs" -n 1 sh -c 'clang-format --dry-run -Werror "$1" 2>/dev/null || echo "$1"' sh |
    sort)
if [ -n "$unformatted" ]; then
    echo "$unformatted"
    echo "$(echo "$unformatted" | wc -l) files are not formatted (clang-format -i FILE lays one out)"
    status=1
fi

# clang-tidy over the programs' sources; each header is told from every file that includes it.
if [ ! -f "$build/compile_commands.json" ]; then
    echo "$build/compile_commands.json is missing: configure $build first" >&2
    exit 2
fi
sources="^$(pwd)/($(echo $layers | tr ' ' '|'))/"
noise='^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^clang-tidy(-[0-9]+)? .*-quiet |^Suppressed |^Use -header-filter'
if command -v run-clang-tidy >/dev/null 2>&1; then
    run-clang-tidy -p "$build" -j "$jobs" -quiet "$sources" >"$build/clang-tidy.log" 2>&1 ||
        tidy_failed=1
else
    sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | grep -E "$sources" |
        sort -u | xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet >"$build/clang-tidy.log" 2>&1 ||
        tidy_failed=1
fi
# run-clang-tidy colours its output even into a file.
sed "s/$(printf '\033')\[[0-9;]*m//g" "$build/clang-tidy.log" | grep -vE "$noise"
if [ -n "${tidy_failed:-}" ]; then
    echo "clang-tidy has findings (the whole run: $build/clang-tidy.log)"
    status=1
fi
exit $status
