#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a program says last is still there once it has given the terminal back: a failure on
# standard error with status 1, a normal end in a line with status 0.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# The program runs under a shell that stays, as at a prompt: tmux blanks a pane whose program
# has ended. The shell keeps the exit status in the folder's file "status".
run_then_stay() {
    local name=$1 dir=$2 program=$3
    shift 3
    {
        echo '#!/bin/sh'
        echo "\"$E2E_BUILD/$program\""
        echo "echo \$? >\"$dir/status\""
        echo "exec sleep 120"
    } >"$dir/run.sh"
    chmod +x "$dir/run.sh"
    rm -f "$dir/status"
    e2e_start "$name" "$dir" "$dir/run.sh" "$@"
}

# Waits until the terminal shows TEXT, its wrapped lines joined.
said_last() {
    local tries=100
    while [ "$tries" -gt 0 ]; do
        e2e_tmux capture-pane -p -J -t "$1" | grep -qF -- "$2" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "not on the terminal: $2"
    e2e_tmux capture-pane -p -J -t "$1"
    return 1
}

# Waits for the status the shell kept.
kept_status() {
    local tries=200
    while [ "$tries" -gt 0 ]; do
        [ -s "$1/status" ] && { cat "$1/status"; return 0; }
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "still running"
    return 1
}

# Passes when PROGRAM, run in session NAME, ended with STATUS and the terminal shows TEXT; ends
# the session.
ended_saying() {
    local name=$1 dir=$2 program=$3 want=$4 text=$5 status
    status=$(kept_status "$dir") || e2e_fail "$program did not end"
    [ "$status" = "$want" ] || e2e_fail "$program ended with status $status, not $want"
    said_last "$name" "$text" || exit 1
    e2e_kill "$name"
}

# SORT-VT stopped by a failure: the band in use named too short to be a band file.
dir=$(e2e_folder)
printf '"Words Club"\r\n' >"$dir/ClubName.DAT"
printf '"X"\r\n' >"$dir/PresBand.DAT"
run_then_stay sort "$dir" SORT-VT
ended_saying sort "$dir" SORT-VT 1 \
    "SORT-VT: error 5 (illegal function call): band name too short" || exit 1

# SORT-VT in a folder the logger has never logged in: the message stays, the status is 1.
dir=$(e2e_folder)
run_then_stay sort "$dir" SORT-VT
e2e_wait sort "has never been run" || exit 1
e2e_keys sort x
ended_saying sort "$dir" SORT-VT 1 \
    "SORT-VT: error 53 (file not found): ClubName.DAT not found: the logging program has never been run in this folder" || exit 1

for program in VT-COLOR VT-MONO; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Words Club" 40-SSB 3600 QQ1 5A-ON 10:00
    e2e_listing "$dir"
    real=$(cd "$dir" && pwd -P)

    # The crash report: the error and where its two files are.
    run_then_stay log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_resumed log || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_type log "MAKERROR"; e2e_keys log Enter
    e2e_wait log "Press any key to END program" || exit 1
    e2e_keys log x
    ended_saying log "$dir" "$program" 1 \
        "$program: program error 5 (illegal function call); the screen is saved in $real/ER-SCREN.DAT and the error noted in $real/err-log.dat" || exit 1

    # END: a line on what was logged and where.
    run_then_stay log "$dir" "$program" VT_SOUND=off VT_PRINTER=none
    e2e_resumed log || exit 1
    e2e_wait log "Call Sign" || exit 1
    e2e_type log "END"; e2e_keys log Enter
    e2e_wait log "Quit and Exit to DOS Y/N" || exit 1
    e2e_keys log Y
    ended_saying log "$dir" "$program" 0 \
        "$program: logging ended: 1 contact on 40-SSB, 1 on all bands; the log is in $real" || exit 1
done
echo "last words: both programs passed"
