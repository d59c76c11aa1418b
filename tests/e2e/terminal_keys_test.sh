#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Keys of the terminal itself, on a real terminal (tmux at 80 x 25): Ctrl-L draws the whole
# screen again after another program wrote over it (a wall message), in the logger and in the
# sort program; a long paste into the logger is taken at once.
# Usage: terminal_keys_test.sh BUILD_DIR
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Writes text onto the session's terminal from outside, as wall does.
scribble() {
    local tty
    tty=$(e2e_tmux display-message -p -t "$1" '#{pane_tty}')
    printf '\033[12;10HBroadcast message from root: going down' >"$tty"
}

clean_after_ctrl_l() {
    local name=$1 keep=$2
    scribble "$name"
    e2e_wait "$name" "Broadcast message" 5 || e2e_fail "$name: the scribble did not show"
    e2e_keys "$name" C-l
    e2e_wait_gone "$name" "Broadcast message" 5 || e2e_fail "$name: Ctrl-L left it there"
    e2e_wait "$name" "$keep" 5 || e2e_fail "$name: the screen did not come back"
}

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Keys Club" 20-CW 3600
    e2e_listing "$dir"

    e2e_start log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_wait log "PRINTER connected" || exit 1
    # In the start-up question's wait too, and the key answers nothing there.
    clean_after_ctrl_l log "PRINTER connected"
    e2e_keys log Enter
    e2e_wait log "clocks time correct" || exit 1
    e2e_keys log Enter
    e2e_wait log "F1=Help" || exit 1

    # At the call-sign prompt, with part of a call typed: it stays, and takes no stray key.
    e2e_type log "QQ7"
    e2e_wait log "QQ7_" || exit 1
    clean_after_ctrl_l log "Call Sign"
    e2e_expect_row log 11 "QQ7_____" || exit 1
    e2e_keys log BSpace BSpace BSpace
    e2e_wait_gone log "QQ7_" || exit 1

    # 10,000 characters pasted: taken in seconds, not one click at a time (about 2 minutes).
    python3 -c "print('QQ7XY' + 'Z' * 9990 + '\r5aon\r', end='')" >"$dir/paste.txt"
    e2e_tmux load-buffer "$dir/paste.txt"
    e2e_tmux paste-buffer -t log
    e2e_wait log "QQ7XYZZZ            5A-ON" 10 ||
        e2e_fail "$program: the paste was not taken in 10 s"
    e2e_expect_row log 11 "      2  " || exit 1
    rec=$(cat "$dir/20-CW.BND")
    [ "${rec:0:17}" = "QQ7XYZZZ5A-ON    " ] || e2e_fail "$program: recorded '$rec'"
    e2e_kill log
    echo "ok: $program"
done

# The sort program, in its first wait and in the band-mode prompt.
dir=$(e2e_folder)
printf '"Keys Club"\r\n' >"$dir/ClubName.DAT"
printf '"20-CW.BND"\r\n' >"$dir/PresBand.DAT"
printf 'QQ1AB   2A-ON    12:00' >"$dir/20-CW.BND"
e2e_start sort "$dir" SORT-VT VT_SOUND=off VT_PRINTER=none
e2e_wait sort "Press F1 for Mono screen or F2 for Color screen" || exit 1
clean_after_ctrl_l sort "Press F1 for Mono screen or F2 for Color screen"
e2e_keys sort x
e2e_wait sort "Enter Band-Mode for sorting..." || exit 1
clean_after_ctrl_l sort "Enter Band-Mode for sorting..."
e2e_type sort "end"
e2e_keys sort Enter
status=$(e2e_exit_status sort)
[ "$status" = 0 ] || { e2e_screen sort; e2e_fail "SORT-VT: END gave exit status '$status'"; }
echo "ok: SORT-VT"
echo "PASS"
