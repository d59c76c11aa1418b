#!/bin/bash
# The sort program between the two logging programs, on a real terminal (tmux at 80 x 25):
# VT-COLOR starts it with SORTVT, ESC at its printer checklist resumes the same contest in
# VT-MONO; choice 3 of its closing menu does the same after printing; choice 1 starts it again
# from the colour question.
# Usage: sorter_roundtrip_test.sh BUILD_DIR
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
for p in VT-COLOR VT-MONO SORT-VT; do
    [ -x "$E2E_BUILD/$p" ] || e2e_fail "no $E2E_BUILD/$p"
done
work=$(e2e_folder)

wait_for() { e2e_wait sort "$@" || exit 1; }
keys() { e2e_keys sort "$@"; }

# A contest in progress: three contacts on 40-SSB.
printf '"Test Club"\r\n' >"$work/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$work/PresBand.DAT"
printf '43200\r\n' >"$work/StarTime.DAT"
for c in "QQ1AB   " "AA2CD   " "WW3EF   "; do printf '%s2A-ON    12:00' "$c"; done >"$work/40-SSB.BND"

e2e_start sort "$work" VT-COLOR TERM=xterm VT_SOUND=off "VT_PRINTER=file:$work/sheet.txt"

# The logging program's start-up; its band listing, missing here, is made afresh.
wait_for "PRINTER connected" && keys Enter
wait_for "clocks time correct" && keys Enter
wait_for "Grand Total"

resume_in_mono() {
    wait_for "PRINTER connected" && keys Enter
    wait_for "clocks time correct" && keys Enter
    wait_for "Grand Total"
    e2e_expect_row sort 7 "is now logging 40-SSB" || e2e_fail "not the same band"
    e2e_expect_row sort 6 "Test Club" || e2e_fail "not the same club"
    # The next contact is number 4: the three contacts are all there.
    e2e_row sort 11 | grep -qE '^ .{4} +4 ' || { e2e_screen sort; e2e_fail "contact number"; }
}

sort_from_logger() {
    e2e_type sort "SORTVT"; keys Enter
    wait_for "Press F1 for Mono screen or F2 for Color screen" && keys x
    wait_for "Enter Band-Mode for sorting..." && keys Enter
    wait_for "ENTER> when all of above are OK"
}

# 1. SORTVT, then ESC at the printer checklist: VT-MONO, nothing printed.
sort_from_logger
keys Escape
resume_in_mono
[ ! -s "$work/sheet.txt" ] || e2e_fail "something was printed"
echo "ok: ESC at the checklist resumes the contest in VT-MONO"

# 2. Print, then choice 3: VT-MONO again, and the report is in the work sheet file.
sort_from_logger
keys Enter
wait_for "Contacts printed" && keys 3
resume_in_mono
grep -qF "Total contacts logged = 3 " "$work/sheet.txt" || e2e_fail "no report"
grep -qF "(AA) section" "$work/sheet.txt" || e2e_fail "report not sorted"
echo "ok: choice 3 prints and resumes the contest in VT-MONO"

# 3. Choice 1 starts the sort program again from its first step; END ends it.
sort_from_logger
keys Enter
wait_for "Contacts printed" && keys 1
wait_for "Press F1 for Mono screen or F2 for Color screen" && keys x
wait_for "Enter Band-Mode for sorting..." && e2e_type sort "end" && keys Enter
status=$(e2e_exit_status sort)
[ "$status" = 0 ] || { e2e_screen sort; e2e_fail "END gave exit status '$status'"; }
echo "ok: choice 1 starts again from the colour question, END ends"
echo "PASS"
