#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The live items of a screen (the running clock, the rate display) are there the moment the
# screen is: after the main screen is drawn again, after a contact, on the clock set; and a
# help opened at once on the band change question has a black background.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Waits at most a fifth of a second until row N matches the pattern (grep -E).
soon_row() {
    local name=$1 n=$2 pattern=$3 tries=4
    while [ "$tries" -gt 0 ]; do
        e2e_row "$name" "$n" | grep -qE -- "$pattern" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "row $n did not come to match /$pattern/ at once: $(e2e_row "$name" "$n")"
    e2e_screen "$name"
    return 1
}

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Live Club" 40-SSB 3600
    for i in $(seq 1 5); do printf 'QQ%-6d12A-ONE  10:00' "$i"; done >"$dir/40-SSB.BND"
    e2e_start_resumed log "$dir" "$program" || exit 1
    e2e_wait log "Call Sign" || exit 1
    soon_row log 14 " Sec " || exit 1
    # The class read back from the file leaves " Average " whole.
    soon_row log 13 "12A-ONE +.* Average " || exit 1

    # The main screen drawn again after a help: its rate display with it, every time.
    for round in 1 2 3 4; do
        e2e_keys log F1
        e2e_wait log "Press any key to exit Help" || exit 1
        e2e_keys log Enter
        e2e_wait_gone log "Press any key to exit Help" || exit 1
        e2e_wait log "Call Sign" || exit 1
        soon_row log 14 " Sec " || exit 1
    done

    # Right after a contact the time since it starts again from nothing.
    for call in QQ7XY QQ8XY QQ9XY; do
        sleep 2.2
        e2e_type log "$call"; e2e_keys log Enter
        e2e_type log "5AON"; e2e_keys log Enter
        e2e_wait log "$call               5A-ON" || exit 1
        soon_row log 14 " +0:0[01] " || exit 1
    done

    # The clock set's running clock is there with the screen.
    e2e_keys log F4
    e2e_wait log "Enter correct time" || exit 1
    soon_row log 11 "^ .  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]" || exit 1
    e2e_keys log Escape
    e2e_wait_gone log "Enter correct time" || exit 1
    e2e_wait log "Call Sign" || exit 1

    # F1 as soon as the band change question stands: the help on black.
    e2e_keys log F3
    e2e_wait log "Accept as is?" || exit 1
    e2e_keys log F1
    e2e_wait log "BAND Change Help information" || exit 1
    sleep 0.1
    if e2e_tmux capture-pane -p -e -t log | sed -n 15,24p | grep -qE '[[;](4[1-7]|10[0-7])m'; then
        e2e_tmux capture-pane -p -e -t log | sed -n 15,24p | cat -v
        e2e_fail "$program: the band change help has a coloured background"
    fi
    e2e_kill log
done
echo "logger live items: both builds passed"
