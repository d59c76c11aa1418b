#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The first start in an empty folder, in both builds: the club's name, then the band, then the
# main screen. The answers, and the start time with the first contact, are kept in the state
# files as a resumed start reads them (as e2e_contest writes them for the other tests).
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
    e2e_wait log "Enter your Clubs Name for the log." || exit 1
    e2e_expect_screen log "club-$program" || exit 1
    e2e_type log "Test Radio Club"; e2e_keys log Enter
    e2e_wait log "Enter Band & Mode for current operation:" || exit 1
    e2e_expect_screen log "band-$program" || exit 1
    e2e_type log "40ssb"; e2e_keys log Enter
    e2e_wait log "F1=Help  F2=Log" || exit 1
    e2e_expect_screen log "main-$program" || exit 1
    e2e_type log "QQ7XY"; e2e_keys log Enter
    e2e_type log "5AON"; e2e_keys log Enter
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    e2e_kill log

    kept=$(e2e_folder)
    e2e_contest "$kept" "Test Radio Club" 40-SSB 43200 QQ7XY 5A-ON 12:00
    for f in ClubName.DAT PresBand.DAT 40-SSB.BND; do
        cmp -s "$dir/$f" "$kept/$f" || e2e_fail "$program: $f holds '$(cat -v "$dir/$f")'"
    done
    # The first contact came within the minute after noon.
    grep -qE '^432[0-5][0-9](\.[0-9]+)?'$'\r''$' "$dir/StarTime.DAT" ||
        e2e_fail "$program: StarTime.DAT holds '$(cat -v "$dir/StarTime.DAT")'"
done
# A first start ended at the band prompt: the club is kept, no band yet. ESC is not offered at
# the club's question and leads to the band prompt, never to a main screen without a band; no
# start time until a contact is logged.
dir=$(e2e_folder)
printf '"Test Radio Club"\r\n' >"$dir/ClubName.DAT"
e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
e2e_wait log "Accept as is?" || exit 1
e2e_screen log | grep -qF "<ESC> to Abort" && e2e_fail "ESC offered without a band"
e2e_keys log Escape
e2e_wait log "Enter Band & Mode for current operation:" || exit 1
e2e_screen log | grep -qF "is now logging" && e2e_fail "a main screen without a band"
[ -e "$dir/StarTime.DAT" ] && e2e_fail "a start time before any contact"
e2e_type log "40ssb"; e2e_keys log Enter
e2e_wait log "F1=Help  F2=Log" || exit 1
e2e_expect_row log 7 "is now logging 40-SSB" || exit 1
[ -e "$dir/StarTime.DAT" ] && e2e_fail "a start time before any contact"
e2e_type log "QQ7XY"; e2e_keys log Enter
e2e_type log "5AON"; e2e_keys log Enter
e2e_wait log "QQ7XY               5A-ON" || exit 1
[ -s "$dir/StarTime.DAT" ] || e2e_fail "no start time with the first contact"
e2e_kill log
echo "logger first start: both builds passed"
