#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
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

# A lock file that cannot be taken (a link to /dev/null, one out of the folder) refuses the
# start with the file and the reason, and nothing is written; a link leading nowhere is
# replaced and the logger starts.
cannot_lock() {
    local d
    d=$(e2e_folder)
    e2e_contest "$d" "Lock Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
    ln -s "$1" "$d/.vt-lock"
    before=$(cd "$d" && find . -printf '%p %s %l\n' | sort)
    e2e_start third "$d" VT-COLOR VT_SOUND=off VT_PRINTER=none
    e2e_wait third "This contest folder cannot be locked for this logger:" || exit 1
    e2e_wait third ".vt-lock is a symbolic link: remove it (it leads to ${1:0:20}" || exit 1
    e2e_keys third x
    status=$(e2e_exit_status third)
    [ "$status" = 1 ] || e2e_fail "refused with exit status '$status'"
    [ "$(cd "$d" && find . -printf '%p %s %l\n' | sort)" = "$before" ] ||
        e2e_fail "wrote into the folder it could not lock"
    e2e_kill third
}
cannot_lock /dev/null
outside=$(e2e_folder)
: >"$outside/lock-target"
cannot_lock "$outside/lock-target"
echo "ok: a lock file that is a link refuses the start and writes nothing"

d=$(e2e_folder)
e2e_contest "$d" "Lock Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
ln -s gone "$d/.vt-lock"
e2e_start_resumed fourth "$d" VT-COLOR
[ -L "$d/.vt-lock" ] && e2e_fail "the dangling link was not replaced"
e2e_kill fourth
echo "PASS"
