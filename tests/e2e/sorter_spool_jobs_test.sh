#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# With the spool printer, each page of the sort program's report is one print job and the last
# job holds everything to the end: as many jobs as the checklist promised sheets, handed over
# before the closing menu, and together the report as a work-sheet file holds it.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

dir=$(e2e_folder)
jobs=$(e2e_folder)
printf '"Sort Club"\r\n' >"$dir/ClubName.DAT"
printf '"40-SSB.BND"\r\n' >"$dir/PresBand.DAT"
for i in $(seq 1 79); do printf '%-8s2A-ON    12:%02d' "QQ$i" $((i % 60)); done >"$dir/40-SSB.BND"
cat >"$jobs/record-job" <<'SCRIPT'
#!/bin/sh
n=$(ls "$1" | grep -c '^job')
cat > "$1/job$((n + 1))"
SCRIPT
chmod +x "$jobs/record-job"
mkdir "$jobs/got"

print_report() {  # NAME SETTING
    e2e_start "$1" "$dir" SORT-VT VT_SOUND=off "VT_PRINTER=$2"
    e2e_wait "$1" "Press F1 for Mono screen or F2 for Color screen" && e2e_keys "$1" x
    e2e_wait "$1" "Enter Band-Mode for sorting..." && e2e_keys "$1" Enter
    e2e_wait "$1" "That printer has at least 2 sheets of paper." || exit 1
    e2e_keys "$1" Enter
    e2e_wait "$1" "79 Contacts printed" || exit 1
}

print_report file "file:$jobs/sheet.txt"
e2e_keys file 2
[ "$(e2e_exit_status file)" = 0 ] || e2e_fail "the file print did not end well"

print_report spool "spool:$jobs/record-job $jobs/got"
[ "$(ls "$jobs/got" | wc -l)" = 2 ] || e2e_fail "jobs at the closing menu: $(ls "$jobs/got" | xargs)"
e2e_keys spool 2
[ "$(e2e_exit_status spool)" = 0 ] || e2e_fail "the spool print did not end well"
[ "$(ls "$jobs/got" | wc -l)" = 2 ] || e2e_fail "jobs after the end: $(ls "$jobs/got" | xargs)"
[ "$(tail -c 1 "$jobs/got/job1" | od -An -c | tr -d ' ')" = '\f' ] || e2e_fail "page 1 does not end at its form feed"
[ "$(tail -c 3 "$jobs/got/job2" | od -An -c | tr -d ' ')" = '\f\r\n' ] || e2e_fail "the last job does not hold the end"
cat "$jobs/got/job1" "$jobs/got/job2" | cmp -s - "$jobs/sheet.txt" || e2e_fail "the jobs are not the report"
echo "PASS"
