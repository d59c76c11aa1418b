#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keys typed while the window is too small act only once it is large enough again: a contact
# typed blind is not logged unseen.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Small Club" 40-SSB 3600 QQ1 5A-ON 10:00
    e2e_start_resumed log "$dir" "$program" || exit 1
    e2e_wait log "Call Sign" || exit 1

    e2e_tmux resize-window -t log -x 60 -y 20
    e2e_wait log "This window is too small" || exit 1
    e2e_type log "QQ7XY"; e2e_keys log Enter
    e2e_type log "5AON"; e2e_keys log Enter
    sleep 1.5
    [ "$(stat -c %s "$dir/40-SSB.BND")" = 22 ] ||
        e2e_fail "$program: a contact typed into the too-small window was logged unseen"
    e2e_expect_row log 10 "This window is too small" || exit 1

    # Large enough again: the screen first, then the keys kept meanwhile.
    e2e_tmux resize-window -t log -x 80 -y 25
    e2e_wait log "QQ7XY               5A-ON" || exit 1
    e2e_expect_row log 11 "      3  " || exit 1
    [ "$(stat -c %s "$dir/40-SSB.BND")" = 44 ] || e2e_fail "$program: the kept keys were lost"
    e2e_kill log
done
echo "logger small window: both builds passed"
