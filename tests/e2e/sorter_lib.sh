# SPDX-License-Identifier: GPL-3.0-or-later
# The sort program between the two logging programs: a contest with three contacts on 40-SSB
# and no band listing, VT-COLOR resumed in it (on TERM=xterm) and SORTVT typed. Source it after
# lib.sh; then sort_from_logger leaves the sort program at its printer checklist, in $work,
# printing to $work/sheet.txt; with "screens" it compares the sort program's screens on the way
# with the golden ones (one test does).
sort_from_logger() {
    local p screens=${1:-}
    check() { [ "$screens" != screens ] || e2e_expect_screen sort "$1" || exit 1; }
    for p in VT-COLOR VT-MONO SORT-VT; do
        [ -x "$E2E_BUILD/$p" ] || e2e_fail "no $E2E_BUILD/$p"
    done
    work=$(e2e_folder)
    e2e_contest "$work" "Test Club" 40-SSB 43200 QQ1AB 2A-ON 12:00 AA2CD 2A-ON 12:00 WW3EF 2A-ON 12:00
    e2e_start sort "$work" VT-COLOR TERM=xterm VT_SOUND=off "VT_PRINTER=file:$work/sheet.txt" "$(e2e_noon)"
    # Without its band listing the logging program confirms club and band first.
    e2e_wait sort "PRINTER connected" && e2e_keys sort Enter
    e2e_wait sort "clocks time correct" && e2e_keys sort Enter
    e2e_wait sort "Accept as is?" && e2e_keys sort Y
    e2e_wait sort "Enter Band & Mode" && e2e_keys sort Enter
    e2e_wait sort "Grand Total" || exit 1
    e2e_type sort "SORTVT"; e2e_keys sort Enter
    e2e_wait sort "Press F1 for Mono screen or F2 for Color screen" || exit 1
    check colour-question
    e2e_keys sort x
    e2e_wait sort "Enter Band-Mode for sorting..." || exit 1
    check band-question
    e2e_keys sort Enter
    e2e_wait sort "ENTER> when all of above are OK" || exit 1
    check checklist
}

# VT-MONO has taken over: the same contest, resumed, with the three contacts.
resumed_in_mono() {
    e2e_resumed sort || exit 1
    e2e_expect_screen sort resumed-in-mono || exit 1
}
