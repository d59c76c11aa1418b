#!/bin/bash
# Looking back in both builds: the review by LOG and by F2, a search with a correction of the
# class/section, and the kill of the last contact, which stays killed after a restart.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    printf '"Review Club"\r\n' >"$dir/ClubName.DAT"
    printf '"20-CW.BND"\r\n' >"$dir/PresBand.DAT"
    printf '3600\r\n' >"$dir/StarTime.DAT"
    for i in $(seq 1 12); do printf 'QQ%-6d5A-ON    10:%02d' "$i" "$i"; done >"$dir/20-CW.BND"
    printf '\r\n Volume\r\n Directory of  %s\r\n\r\n 1 File(s)\r\n' "$dir" >"$dir/DIR-FILE"

    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_wait log "PRINTER connected" || exit 1
    e2e_keys log Enter
    e2e_wait log "clocks time correct" || exit 1
    e2e_keys log Enter
    e2e_wait log "F1=Help" || exit 1
    e2e_expect_row log 11 "     13  " || exit 1

    # LOG from contact 5: 5 down to 1, then the end of the file.
    e2e_type log "LOG"; e2e_keys log Enter
    e2e_wait log "Enter start point for log display or <ENTER> for all" || exit 1
    e2e_type log "5"; e2e_keys log Enter
    e2e_wait log "END of FILE.  Press any key to continue" || exit 1
    e2e_expect_row log 12 "10:05               QQ5 " || exit 1
    e2e_expect_row log 16 "10:01               QQ1 " || exit 1
    e2e_keys log Enter
    e2e_wait_gone log "END of FILE" || exit 1

    # F2: a page of ten from the last contact, then ESC.
    e2e_keys log F2
    e2e_wait log "Press any key to continue, <ESC> to quit" || exit 1
    e2e_expect_row log 12 "10:12               QQ12 " || exit 1
    e2e_keys log Escape
    e2e_wait_gone log "Press any key to continue, <ESC> to quit" || exit 1
    e2e_wait log "Call Sign" || exit 1

    # Search for 11 and correct its class/section only.
    e2e_type log "*11"; e2e_keys log Enter
    e2e_wait log "Match to <" || exit 1
    e2e_type log "Y"
    e2e_wait log "Enter change" || exit 1
    e2e_keys log Enter
    e2e_type log "2BQC"; e2e_keys log Enter
    e2e_wait_gone log "Enter change" || exit 1
    e2e_wait log "Call Sign" || exit 1
    rec=$(dd if="$dir/20-CW.BND" bs=22 skip=10 count=1 2>/dev/null)
    [ "$rec" = "QQ11    2B-QC    10:11" ] || e2e_fail "$program: corrected record is '$rec'"

    # Kill the last contact: the next number is 12 and the record is gone from the file.
    e2e_keys log F6
    e2e_wait log "DELETE Y/N" || exit 1
    e2e_type log "Y"
    e2e_wait log "QQ11" || exit 1
    e2e_expect_row log 11 "     12  " || exit 1
    [ "$(stat -c %s "$dir/20-CW.BND")" = 242 ] || e2e_fail "$program: the killed record is in the file"
    # It stays killed after a restart.
    e2e_kill log
    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_wait log "PRINTER connected" && e2e_keys log Enter
    e2e_wait log "clocks time correct" && e2e_keys log Enter
    e2e_wait log "F1=Help" || exit 1
    e2e_expect_row log 11 "     12  " || exit 1
    e2e_expect_row log 13 "QQ11" || exit 1
    # The killed call is logged again without a duplicate.
    e2e_type log "QQ12"; e2e_keys log Enter
    e2e_type log "3AON"; e2e_keys log Enter
    e2e_wait log "QQ12                3A-ON" || exit 1
    e2e_expect_row log 11 "     13  " || exit 1
    e2e_kill log
done
echo "logger review: both builds passed"
