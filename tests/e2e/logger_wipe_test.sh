#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The wipe ends the contest but destroys nothing: the contest's files go into a folder named
# by the date and time, and moved back they resume the contest where it was.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
dir=$(e2e_folder)
printf '"Wipe Club"\r\n' >"$dir/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$dir/PresBand.DAT"
printf '43200\r\n' >"$dir/StarTime.DAT"
for i in 1 2 3; do printf 'QQ%-6d2A-ON    12:0%d' "$i" "$i"; done >"$dir/40-SSB.BND"
printf 'QQ9ZZ   1D-MB    13:00' >"$dir/20-CW.BND"
sums() { (cd "$1" && md5sum -- *.DAT *.BND | sort -k2); }
before=$(sums "$dir")

e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
e2e_wait log "PRINTER connected" && e2e_keys log Enter
e2e_wait log "clocks time correct" && e2e_keys log Enter
e2e_wait log "F1=Help" || exit 1
before=$(sums "$dir")                       # with the band listing the logger made afresh
e2e_type log "?*?*?*?*"; e2e_keys log Enter
[ "$(e2e_exit_status log)" = 0 ] || e2e_fail "the wipe did not end the program"

wiped=$(cd "$dir" && ls -d WIPED-*)
case "$wiped" in
    WIPED-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9]) ;;
    *) e2e_fail "no wiped folder, found '$wiped'" ;;
esac
ls "$dir"/*.DAT "$dir"/*.BND >/dev/null 2>&1 && e2e_fail "files left in the contest folder"
[ "$(sums "$dir/$wiped")" = "$before" ] || e2e_fail "the wiped folder does not hold the contest"

# The next start is a first start; moved back, the contest resumes.
e2e_kill log
e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
e2e_wait log "Enter your Clubs Name for the log." || exit 1
e2e_kill log
mv "$dir/$wiped"/* "$dir/" && rmdir "$dir/$wiped"
e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
e2e_wait log "PRINTER connected" && e2e_keys log Enter
e2e_wait log "clocks time correct" && e2e_keys log Enter
e2e_wait log "F1=Help" || exit 1
e2e_row log 11 | grep -qE '^ .{4} +4 ' || { e2e_screen log; e2e_fail "contact number after the restore"; }
e2e_wait log "Wipe Club" || exit 1
echo "PASS"
