#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What each kind of terminal shows, cell by cell: the real programs under each TERM below, every
# cell on the terminal (character, foreground, background) against the program's own screen
# image (VT_SCREEN_DUMP), for the logger's first screen, its main screen with a contact and a
# help screen, VT-MONO's main screen, and the sort program's colour question, title and
# printer checklist. How a colour is expected on a terminal with fewer colours is told in
# screen_check.cpp (bright as bold on eight colours; bold and reverse video on none).
#
# tmux's capture leaves out cells that were erased rather than written, so the screen is read
# through a second tmux whose client draws the first one's pane on a terminal without
# background-colour erase: there every cell arrives written, in its colours.
# Usage: terminal_colours_test.sh BUILD_DIR
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
check="$E2E_BUILD/tests/e2e/vt-screen-check"
[ -x "$check" ] || e2e_fail "no $check"
for p in VT-COLOR VT-MONO SORT-VT; do
    [ -x "$E2E_BUILD/$p" ] || e2e_fail "no $E2E_BUILD/$p"
done

terminals="xterm xterm-256color tmux-256color screen screen-256color rxvt-unicode-256color linux vt220"
for t in $terminals; do
    infocmp "$t" >/dev/null 2>&1 || { echo "no terminfo entry for $t: skipped"; exit 77; }
done

VIEW_SOCKET="$E2E_SOCKET-view"
view() { tmux -L "$VIEW_SOCKET" -f /dev/null "$@"; }
e2e_at_exit 'view kill-server 2>/dev/null'

# Starts PROGRAM under terminal type TERM in FOLDER as session NAME, with its viewer.
start() {
    local name=$1 folder=$2 program=$3 term=$4
    e2e_start "$name" "$folder" "$program" "TERM=$term" LANG=C.UTF-8 VT_SOUND=off \
        VT_PRINTER=none "VT_SCREEN_DUMP=$folder/screen.img"
    e2e_tmux set-option -t "$name" status off >/dev/null
    view new-session -d -s "$name" -x 80 -y 25 \
        "env TERM=tmux-256color LANG=C.UTF-8 tmux -u -L $E2E_SOCKET attach -t $name" ||
        e2e_fail "the viewer did not start"
    view set-option -t "$name" status off >/dev/null
    view set-option -t "$name" window-size manual >/dev/null 2>&1
    view resize-window -t "$name" -x 80 -y 25 >/dev/null 2>&1
}

# Passes when, within a few seconds, the viewer shows exactly the program's last screen image
# (the clock may change it meanwhile); otherwise fails with the cells that differ.
expect_cells() {
    local name=$1 folder=$2 term=$3 what=$4 colours tries=100 out
    colours=$(tput -T "$term" colors 2>/dev/null || echo -1)
    while [ "$tries" -gt 0 ]; do
        if [ -s "$folder/screen.img" ]; then
            view capture-pane -p -e -N -t "$name" >"$folder/capture.txt"
            out=$("$check" "$folder/screen.img" "$folder/capture.txt" "$colours") && return 0
        fi
        sleep 0.1
        tries=$((tries - 1))
    done
    echo "$term, $what: the terminal does not show the program's screen"
    echo "$out"
    view capture-pane -p -t "$name"
    exit 1
}

wait_for() { e2e_wait "$1" "$2" 20 || e2e_fail "$3: timed out"; }

# The logger from its first start in an empty folder to a contact on the main screen.
logger_to_contact() {
    local name=$1 dir=$2 term=$3 program=$4
    wait_for "$name" "Enter your Clubs Name for the log." "$term $program"
    [ "$program" = VT-COLOR ] && expect_cells "$name" "$dir" "$term" "$program first screen"
    e2e_type "$name" "Test Radio Club"; e2e_keys "$name" Enter
    wait_for "$name" "Enter Band & Mode for current operation:" "$term $program"
    e2e_type "$name" "40ssb"; e2e_keys "$name" Enter
    wait_for "$name" "F1=Help  F2=Log" "$term $program"
    e2e_type "$name" "qq7xy"; e2e_keys "$name" Enter
    e2e_type "$name" "5aon"; e2e_keys "$name" Enter
    wait_for "$name" "QQ7XY               5A-ON" "$term $program"
    expect_cells "$name" "$dir" "$term" "$program main screen"
}

# Runs as a job of its own: its folders lie under $work, which the main shell removes.
one_terminal() {
    local t=$1 dir="$work/$1"
    mkdir "$dir" "$dir-mono" "$dir-sort" || e2e_fail "no folders for $t"
    start "c-$t" "$dir" VT-COLOR "$t"
    logger_to_contact "c-$t" "$dir" "$t" VT-COLOR
    e2e_keys "c-$t" F1
    wait_for "c-$t" "Press any key to exit Help" "$t help"
    expect_cells "c-$t" "$dir" "$t" "VT-COLOR help screen"
    e2e_kill "c-$t"

    dir="$work/$t-mono"
    start "m-$t" "$dir" VT-MONO "$t"
    logger_to_contact "m-$t" "$dir" "$t" VT-MONO
    e2e_kill "m-$t"

    # The sort program in a contest with two contacts, in its colour set.
    dir="$work/$t-sort"
    e2e_contest "$dir" "Test Club" 40-SSB 43200 QQ1AB 2A-ON 12:00 AA2CD 3A-ON 12:01
    start "s-$t" "$dir" SORT-VT "$t"
    wait_for "s-$t" "Press F1 for Mono screen or F2 for Color screen" "$t SORT-VT"
    expect_cells "s-$t" "$dir" "$t" "SORT-VT colour question"
    e2e_keys "s-$t" F2
    wait_for "s-$t" "Enter Band-Mode for sorting..." "$t SORT-VT"
    expect_cells "s-$t" "$dir" "$t" "SORT-VT title"
    e2e_keys "s-$t" Enter
    wait_for "s-$t" "ENTER> when all of above are OK" "$t SORT-VT"
    expect_cells "s-$t" "$dir" "$t" "SORT-VT checklist"
    e2e_kill "s-$t"
    echo "ok: $t"
}

# Four terminals at a time: enough to keep a small machine busy, not so many that waits time out.
work=$(e2e_folder)
e2e_hold_server e2e_tmux
e2e_hold_server view
failed=0
set -- $terminals
while [ $# -gt 0 ]; do
    pids=""
    for t in "$1" "${2:-}" "${3:-}" "${4:-}"; do
        [ -n "$t" ] || continue
        one_terminal "$t" &
        pids="$pids $!"
    done
    for pid in $pids; do wait "$pid" || failed=1; done
    shift $(($# < 4 ? $# : 4))
done
[ "$failed" = 0 ] || e2e_fail "a terminal does not show what the programs meant"
echo "terminal colours: every terminal shows every cell as meant"
