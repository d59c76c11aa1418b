#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The work sheet's page begun goes to the print command as a job however the logger ends that
# it can notice: END, SIGTERM, SIGINT. (A full page, and SIGHUP, through a real spooler:
# logger_spool_cups_test.sh.)
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

jobs=$(e2e_folder)
cat >"$jobs/record-job" <<'SCRIPT'
#!/bin/sh
n=$(ls "$1" | grep -c '^job')
cat > "$1/job$((n + 1))"
SCRIPT
chmod +x "$jobs/record-job"

# Logs two contacts with the printer on, ends the logger with ENDING (END, or a signal's name),
# and checks the one job holds both and the logger ended as it should (STATUS).
ended_by() {
    local ending=$1 want=$2 dir got
    dir=$(e2e_folder)
    got=$(e2e_folder)
    e2e_contest "$dir" "Spool Club" 40-SSB 43200
    e2e_listing "$dir"
    e2e_start log "$dir" VT-COLOR VT_SOUND=off "VT_PRINTER=spool:$jobs/record-job $got"
    e2e_wait log "PRINTER connected" && e2e_keys log y
    e2e_wait log "clocks time correct" && e2e_keys log Enter
    e2e_wait log "F1=Help" || exit 1
    for call in K1AB K2AB; do
        e2e_type log "$call"; e2e_keys log Enter
        e2e_type log "1aon"; e2e_keys log Enter
        e2e_wait log "$call                1A-ON" || exit 1
    done
    [ -z "$(ls "$got")" ] || e2e_fail "$ending: a job before the end"
    if [ "$ending" = END ]; then
        e2e_type log END; e2e_keys log Enter
        e2e_wait log "Quit and Exit" && e2e_keys log y
    else
        kill "-$ending" "$(e2e_program_pid log)"
    fi
    status=$(e2e_exit_status log 40)
    [ "$status" = "$want" ] || e2e_fail "$ending: the logger ended with '$status', not $want"
    [ "$(ls "$got")" = job1 ] || e2e_fail "$ending: jobs $(ls "$got" | xargs)"
    grep -q "log work sheet for 40-SSB" "$got/job1" || e2e_fail "$ending: no header in the job"
    grep -q "K1AB" "$got/job1" && grep -q "K2AB" "$got/job1" ||
        e2e_fail "$ending: the job does not hold both contacts"
    e2e_kill log
    echo "ok: $ending hands over the page begun"
}
ended_by END 0
ended_by TERM 143
ended_by INT 130
echo "PASS"
