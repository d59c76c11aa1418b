#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A function key pressed on another screen than the main one leaves the whole main screen:
# F5 on the club name question, and F6 there asks its question over the main screen.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Whole Club" 40-SSB 3600 QQ1 5A-ON 10:00 QQ2 5A-ON 10:01
    e2e_start_resumed log "$dir" "$program" || exit 1
    e2e_wait log "Call Sign" || exit 1

    e2e_keys log F3
    e2e_wait log "Accept as is?" || exit 1
    e2e_keys log F5
    e2e_wait log "Sound|OFF" || exit 1
    e2e_wait log "Call Sign" || exit 1
    sleep 0.3
    screen=$(e2e_screen log)
    for gone in "Clubs Name" "Accept as is" "<ESC> to Abort" "Whole Club<"; do
        case "$screen" in
            *"$gone"*) echo "$screen"; e2e_fail "$program: \"$gone\" stays after F5" ;;
        esac
    done
    e2e_expect_row log 10 "Contact          Zulu              Call Sign           Class/Sect" || exit 1
    e2e_expect_row log 11 "      3  " || exit 1
    e2e_expect_row log 13 "Last Contact" || exit 1

    e2e_keys log F3
    e2e_wait log "Accept as is?" || exit 1
    e2e_keys log F6
    e2e_wait log "DELETE Y/N" || exit 1
    e2e_wait_gone log "Accept as is?" || exit 1
    e2e_expect_row log 10 "Call Sign" || exit 1
    e2e_keys log n
    e2e_wait_gone log "DELETE Y/N" || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_expect_row log 11 "      3  " || exit 1
    e2e_kill log
done
echo "logger keys leave whole screens: both builds passed"
