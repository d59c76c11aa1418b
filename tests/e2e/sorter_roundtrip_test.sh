#!/bin/bash
# The sort program between the two logging programs, on a real terminal (tmux at 80 x 25):
# VT-COLOR starts it with SORTVT, ESC at its printer checklist resumes the same contest in
# VT-MONO; choice 3 of its closing menu does the same after printing; choice 1 starts it again
# from the colour question.
# Usage: sorter_roundtrip_test.sh BUILD_DIR
set -u
build=$(cd "${1:?build folder}" && pwd)
for p in VT-COLOR VT-MONO SORT-VT; do
    [ -x "$build/$p" ] || { echo "no $build/$p"; exit 1; }
done
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

work=$(mktemp -d /tmp/vt-sort-e2e-XXXXXX)
sock="vtsort$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

screen() { tm capture-pane -p -t sort 2>/dev/null; }
wait_for() {  # text [seconds]
    local end=$((SECONDS + ${2:-10}))
    while [ $SECONDS -lt $end ]; do
        screen | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    echo "FAIL: timed out waiting for: $1"
    screen
    exit 1
}
keys() { tm send-keys -t sort "$@"; }

# A contest in progress: three contacts on 40-SSB.
printf '"Test Club"\r\n' >"$work/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$work/PresBand.DAT"
printf '43200\r\n' >"$work/StarTime.DAT"
for c in "QQ1AB   " "AA2CD   " "WW3EF   "; do printf '%s2A-ON    12:00' "$c"; done >"$work/40-SSB.BND"

tm new-session -d -s sort -x 80 -y 25 \
    "cd '$work' && TERM=xterm VT_SOUND=off VT_PRINTER=file:$work/sheet.txt exec '$build/VT-COLOR'"
tm set-option -t sort remain-on-exit on >/dev/null

# The logging program's start-up; without its band listing it confirms club and band first.
wait_for "PRINTER connected" && keys Enter
wait_for "clocks time correct" && keys Enter
wait_for "Accept as is?" && keys Y
wait_for "Enter Band & Mode" && keys Enter
wait_for "Grand Total"

resume_in_mono() {
    wait_for "PRINTER connected" && keys Enter
    wait_for "clocks time correct" && keys Enter
    wait_for "Grand Total"
    screen | grep -qF "is now logging 40-SSB" || { echo "FAIL: not the same band"; screen; exit 1; }
    screen | grep -qF "Test Club" || { echo "FAIL: not the same club"; screen; exit 1; }
    # The next contact is number 4: the three contacts are all there.
    screen | sed -n '11p' | grep -qE '^ .{4} +4 ' || { echo "FAIL: contact number"; screen; exit 1; }
}

# 1. SORTVT, then ESC at the printer checklist: VT-MONO, nothing printed.
keys S O R T V T Enter
wait_for "Press F1 for Mono screen or F2 for Color screen" && keys x
wait_for "Enter Band-Mode for sorting..." && keys Enter
wait_for "ENTER> when all of above are OK" && keys Escape
resume_in_mono
[ ! -s "$work/sheet.txt" ] || { echo "FAIL: something was printed"; exit 1; }
echo "ok: ESC at the checklist resumes the contest in VT-MONO"

# 2. Print, then choice 3: VT-MONO again, and the report is in the work sheet file.
keys S O R T V T Enter
wait_for "Press F1 for Mono screen or F2 for Color screen" && keys x
wait_for "Enter Band-Mode for sorting..." && keys Enter
wait_for "ENTER> when all of above are OK" && keys Enter
wait_for "Contacts printed" && keys 3
resume_in_mono
grep -qF "Total contacts logged = 3 " "$work/sheet.txt" || { echo "FAIL: no report"; exit 1; }
grep -qF "(AA) section" "$work/sheet.txt" || { echo "FAIL: report not sorted"; exit 1; }
echo "ok: choice 3 prints and resumes the contest in VT-MONO"

# 3. Choice 1 starts the sort program again from its first step; END ends it.
keys S O R T V T Enter
wait_for "Press F1 for Mono screen or F2 for Color screen" && keys x
wait_for "Enter Band-Mode for sorting..." && keys Enter
wait_for "ENTER> when all of above are OK" && keys Enter
wait_for "Contacts printed" && keys 1
wait_for "Press F1 for Mono screen or F2 for Color screen" && keys x
wait_for "Enter Band-Mode for sorting..." && keys e n d Enter
end=$((SECONDS + 10))
until [ "$(tm display-message -p -t sort '#{pane_dead}')" = 1 ]; do
    [ $SECONDS -lt $end ] || { echo "FAIL: END did not end the sort program"; screen; exit 1; }
    sleep 0.05
done
[ "$(tm display-message -p -t sort '#{pane_dead_status}')" = 0 ] || { echo "FAIL: exit status"; exit 1; }
echo "ok: choice 1 starts again from the colour question, END ends"
echo "PASS"
