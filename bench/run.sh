#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the performance figures of the README: the logger on a pseudo-terminal, then the sort
# program's benchmark. Usage: bench/run.sh [build folder]
set -e
b=${1:-build}
cmake --build "$b" --target logger_pty_bench >/dev/null
"$b/bench/logger_pty_bench" "$b/VT-COLOR"
if [ -x "$b/bench/sort_bench" ]; then "$b/bench/sort_bench"; fi
cmake --build "$b" --target endurance_bench >/dev/null
"$b/bench/endurance_bench"
if [ -x "$b/bench/export_bench" ]; then "$b/bench/export_bench"; fi
