#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A band load with the sound switched off (F5) waits for no key: its STANDBY line and "Loading" count still
# reach the terminal. Everything the program sends is recorded, since the load is over sooner
# than a screen can be read back.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Progress Club" 40-SSB 3600
    for i in $(seq 1 300); do printf 'QQ%-6d5A-ON    10:00' "$i"; done >"$dir/40-SSB.BND"
    e2e_listing "$dir"
    sent=$(e2e_folder)/sent

    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_wait log "PRINTER connected" || exit 1
    e2e_keys log Enter
    e2e_wait log "clocks time correct" || exit 1
    e2e_keys log Enter
    e2e_wait log "Sound|ON" || exit 1
    # The sound switched off, the same band loaded again through F3.
    e2e_keys log F5
    e2e_wait log "Sound|OFF" || exit 1
    e2e_tmux pipe-pane -t log "cat >> $(printf %q "$sent")"
    e2e_keys log F3
    e2e_wait log "Accept as is?" || exit 1
    e2e_keys log Enter
    e2e_wait log "will re-accept" || exit 1
    e2e_keys log Enter
    e2e_wait log "Call Sign" || exit 1
    e2e_wait log "    301  " || exit 1
    e2e_wait_gone log "S T A N D B Y" || exit 1
    e2e_tmux pipe-pane -t log
    # Neither text is on the screen any more, but both were sent.
    grep -aq "S T A N D B Y" "$sent" || e2e_fail "$program: the STANDBY line never reached the terminal"
    grep -aq "Loading" "$sent" || e2e_fail "$program: the loading count never reached the terminal"
    grep -aq "for 40-SSB" "$sent" || e2e_fail "$program: the loading line never named the band"
    e2e_kill log
done
echo "logger progress: both builds passed"
