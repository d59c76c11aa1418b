#!/bin/bash
# One logger per contest folder: a second logger started in the folder says who holds it,
# waits for a key and ends with nothing written; the hand-over to the sort program and back
# keeps the folder, and no other logger gets in meanwhile.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
dir=$(e2e_folder)
e2e_contest "$dir" "Lock Club" 40-SSB 43200 QQ1AB 2A-ON 12:00

snapshot() { (cd "$dir" && find . -type f ! -name .vt-lock -printf '%p %s\n' | sort && cat ./*); }

resume() {
    e2e_wait "$1" "PRINTER connected" || exit 1
    e2e_keys "$1" Enter
    e2e_wait "$1" "clocks time correct" || exit 1
    e2e_keys "$1" Enter
}

e2e_start first "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
resume first
e2e_wait first "F1=Help" || exit 1

refused() {
    before=$(snapshot)
    e2e_start second "$dir" "$1" VT_SOUND=off VT_PRINTER=none
    e2e_wait second "This contest folder is in use by another logger:" || exit 1
    e2e_wait second "${2:-VT-COLOR}, process " || exit 1
    e2e_keys second x
    status=$(e2e_exit_status second)
    [ "$status" = 1 ] || e2e_fail "$1 refused with exit status '$status'"
    [ "$(snapshot)" = "$before" ] || e2e_fail "$1 wrote into the folder it was refused"
    e2e_kill second
}
refused VT-MONO
refused VT-COLOR
echo "ok: a second logger is refused and writes nothing"

# SORTVT and ESC at the checklist: VT-MONO takes over the folder it was handed.
e2e_type first "SORTVT"; e2e_keys first Enter
e2e_wait first "Press F1 for Mono screen or F2 for Color screen" || exit 1
refused VT-COLOR                       # the sort program keeps the folder too
e2e_keys first x
e2e_wait first "Enter Band-Mode for sorting..." && e2e_keys first Enter
e2e_wait first "ENTER> when all of above are OK" && e2e_keys first Escape
resume first
e2e_wait first "F1=Help" || exit 1
e2e_screen first | grep -qF "in use by another logger" && e2e_fail "the hand-over was refused"
refused VT-COLOR VT-MONO
echo "ok: the hand-over to the sort program and back keeps the folder"

# Once the logger has ended, the folder is free.
e2e_type first "END"; e2e_keys first Enter
e2e_wait first "Quit and Exit" && e2e_keys first Y
[ "$(e2e_exit_status first)" = 0 ] || e2e_fail "END did not end"
e2e_start again "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
resume again
e2e_wait again "F1=Help" || exit 1
echo "PASS"
