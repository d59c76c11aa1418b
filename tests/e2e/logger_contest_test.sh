#!/bin/bash
# The logger as an operator meets it, in both builds: first start in an empty folder, club and
# band, one contact, the same call again as a duplicate, F5, quit; then a resumed start.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_wait log "Enter your Clubs Name for the log." || exit 1
    e2e_type log "Test Radio Club"; e2e_keys log Enter
    e2e_wait log "Enter Band & Mode for current operation:" || exit 1
    e2e_type log "40ssb"; e2e_keys log Enter
    e2e_wait log "is now logging 40-SSB" || exit 1
    e2e_wait log "F1=Help  F2=Log" || exit 1
    e2e_type log "qq7xy"; e2e_keys log Enter
    e2e_type log "5aon"; e2e_keys log Enter
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    e2e_expect_row log 11 "      2  " || exit 1
    [ "$(cat "$dir/40-SSB.BND")" = "QQ7XY   5A-ON    $(cut -c1-5 <<<"$(e2e_row log 13 | grep -o '[0-9][0-9]:[0-9][0-9]' | head -1)")" ] ||
        e2e_fail "$program: band file holds '$(cat "$dir/40-SSB.BND")'"
    e2e_type log "QQ7XY"; e2e_keys log Enter
    e2e_wait log "D U P L I C A T E" || exit 1
    e2e_wait log "PRESS <ENTER> TO CONTINUE" || exit 1
    e2e_keys log Enter
    e2e_wait_gone log "PRESS <ENTER> TO CONTINUE" || exit 1
    [ "$(stat -c %s "$dir/40-SSB.BND")" = 22 ] || e2e_fail "$program: the duplicate was written"
    e2e_keys log F5
    e2e_wait log "F5 Sound|OFF" || exit 1
    e2e_type log "END"; e2e_keys log Enter
    e2e_wait log "Quit and Exit to DOS Y/N" || exit 1
    e2e_type log "y"
    status=$(e2e_exit_status log)
    [ "$status" = 0 ] || { e2e_screen log; e2e_fail "$program did not end cleanly: $status"; }
    e2e_kill log

    # Resumed: the questions, the next contact number and the last contact.
    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_wait log "Do you have a PRINTER connected?  Y/N=<ENTER>" || exit 1
    e2e_keys log Enter
    e2e_wait log "Is the clocks time correct??   N/Y=<ENTER>" || exit 1
    e2e_keys log Enter
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    e2e_expect_row log 11 "      2  " || exit 1
    e2e_expect_row log 6 "Test Radio Club" || exit 1
    e2e_kill log
done
echo "logger contest: both builds passed"
