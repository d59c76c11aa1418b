#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A printer target that cannot take the work sheet never holds the log: one that fails for
# good (a file in a missing folder, a folder) is switched off with its reason at the start-up,
# and a fault that stays (/dev/full) lets ESC go on without the printer.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

contest() {
    local d
    d=$(e2e_folder)
    e2e_contest "$d" "Print Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
    printf '40-SSB.BND\r\n' >"$d/DIR-FILE"
    echo "$d"
}

# Logs one contact and checks it reached the band file with the printer off.
logs_one() {
    local name=$1 dir=$2
    e2e_wait "$name" "F1=Help" || exit 1
    e2e_expect_row "$name" 25 "F7 Printer|OFF" || exit 1
    e2e_type "$name" "QQ7XY"; e2e_keys "$name" Enter
    e2e_type "$name" "5AON"; e2e_keys "$name" Enter
    e2e_wait "$name" "QQ7XY               5A-ON" || exit 1
    [ "$(stat -c %s "$dir/40-SSB.BND")" = 44 ] || e2e_fail "$name: the contact is not in the band file"
    e2e_keys "$name" F5    # quiet: nothing is left to wait for
    e2e_kill "$name"
}

for target in missing folder; do
    dir=$(contest)
    other=$(e2e_folder)
    mkdir "$other/sheets"
    case $target in
        missing) setting="file:$other/none/ws.txt"; told="none/ws.txt: no such folder" ;;
        folder) setting="file:$other/sheets"; told="sheets: is a folder" ;;
    esac
    e2e_start "$target" "$dir" VT-COLOR VT_SOUND=off "VT_PRINTER=$setting"
    e2e_wait "$target" "PRINTER connected" && e2e_keys "$target" y
    e2e_wait "$target" "clocks time correct" 5 || exit 1
    # A long setting is told by its end: the row has room for 80 characters.
    e2e_wait "$target" "Printer off: " || exit 1
    e2e_wait "$target" "/$told" || exit 1
    e2e_screen "$target" | grep -qF "lost power" && e2e_fail "$target: told as a printer fault"
    e2e_keys "$target" Enter
    logs_one "$target" "$dir"
done

if [ -w /dev/full ]; then
    dir=$(contest)
    e2e_start full "$dir" VT-MONO VT_SOUND=off VT_PRINTER=file:/dev/full
    e2e_wait full "PRINTER connected" && e2e_keys full y
    e2e_wait full "Printer has lost power or is out of paper." || exit 1
    e2e_expect_row full 14 "file:/dev/full: disk full.  <ESC> switches the printer off" || exit 1
    e2e_keys full Enter    # tried again: the same fault
    sleep 0.3
    e2e_wait full "Printer has lost power or is out of paper." || exit 1
    e2e_keys full Escape
    e2e_wait full "clocks time correct" || exit 1
    e2e_keys full Enter
    logs_one full "$dir"
fi
echo "PASS"
