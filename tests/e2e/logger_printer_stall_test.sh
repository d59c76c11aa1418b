#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A printer that takes nothing (a named pipe nobody reads) never freezes the logger's screen:
# the start-up's printer message stands while the printer is tried, the work-sheet line's busy
# message stands while the clock runs on, and F7 switches the hanging printer off at once, with
# the call typed meanwhile kept for the call-sign field.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

dir=$(e2e_folder)
e2e_contest "$dir" "Print Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
printf '40-SSB.BND\r\n' >"$dir/DIR-FILE"
lp="$dir/lp"
mkfifo "$lp" || e2e_fail "no named pipe"
reader=""
e2e_at_exit '[ -n "$reader" ] && kill "$reader" 2>/dev/null'

e2e_start log "$dir" VT-COLOR VT_SOUND=off "VT_PRINTER=device:$lp"
e2e_wait log "PRINTER connected" && e2e_keys log y
e2e_wait log "Printer problem.  Check it is ON, SELECTED, PLUGED IN etc. You have 30 Sec" 3 || exit 1
e2e_screen log | grep -qF "clocks time correct" && e2e_fail "the printer test did not wait"
e2e_wait log "clocks time correct" 40 || exit 1
e2e_keys log Enter
e2e_wait log "F7 Printer|OFF" || exit 1

# A printer that takes the page header, then goes away.
cat "$lp" >"$dir/sheet.txt" &
reader=$!
e2e_keys log F7
e2e_wait log "F7 Printer|ON" || exit 1
for _ in $(seq 100); do grep -qF "log work sheet for 40-SSB" "$dir/sheet.txt" && break; sleep 0.05; done
grep -qF "log work sheet for 40-SSB" "$dir/sheet.txt" || e2e_fail "the page header did not arrive"
kill "$reader"; wait "$reader" 2>/dev/null; reader=""

e2e_type log "QQ7XY"; e2e_keys log Enter
e2e_type log "5AON"; e2e_keys log Enter
e2e_wait log "Printing.  If message stays check printer or it will be taken off-line" 3 || exit 1
[ "$(stat -c %s "$dir/40-SSB.BND")" = 44 ] || e2e_fail "the contact is not in the band file"
clock_now() { e2e_row log 11 | grep -o '[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'; }
clock=$(clock_now)
sleep 1.5
[ "$(clock_now)" != "$clock" ] || e2e_fail "the clock stopped while the printer waits ($clock)"
e2e_screen log | grep -qF "Printing.  If message stays" || e2e_fail "the busy message went before the time-out"

# The next call typed while the printer hangs, then F7: off at once.
e2e_type log "QQ8"
e2e_keys log F7
e2e_wait_gone log "Printing.  If message stays" 3 || exit 1
e2e_wait log "F7 Printer|OFF" 3 || exit 1
e2e_wait log "→QQ8" 3 || exit 1
e2e_type log "ZZ"; e2e_keys log Enter
e2e_type log "1DON"; e2e_keys log Enter
e2e_wait log "QQ8ZZ               1D-ON" || exit 1
[ "$(stat -c %s "$dir/40-SSB.BND")" = 66 ] || e2e_fail "the contact after the hang is not in the band file"
e2e_keys log F5    # quiet: nothing is left to wait for
e2e_kill log
echo "PASS"
