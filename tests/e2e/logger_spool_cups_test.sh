#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The work sheet through a real print spooler: a CUPS scheduler of the test's own (its
# configuration, spool and socket in the run's folder, one queue whose device is a file) and
# `lp` as the print command. Each full page is a job as soon as it is full, while the contest
# runs; the page begun is a job when the window is closed (SIGHUP), as at END.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
for program in cupsd lpadmin lp; do
    command -v "$program" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin
    command -v "$program" >/dev/null 2>&1 || { echo "no $program: skipped"; exit 77; }
done

dir=$(e2e_folder)
cups=$(e2e_folder)
# The queue's filter runs as the spooler's own user, and must reach the spooled pages.
chmod 711 "$E2E_ROOT" "$cups"
mkdir -p "$cups/etc" "$cups/spool/tmp" "$cups/cache" "$cups/state" "$cups/log"
cat >"$cups/etc/cupsd.conf" <<EOF
Listen $cups/cups.sock
Port 0
WebInterface No
Browsing No
DefaultAuthType None
LogLevel info
PreserveJobHistory Yes
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
EOF
cat >"$cups/etc/cups-files.conf" <<EOF
ServerRoot $cups/etc
RequestRoot $cups/spool
TempDir $cups/spool/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
FileDevice Yes
EOF
# A queue with no driver hands nothing to a file device: a pass-through filter does.
cat >"$cups/sheet.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "SHEET.PPD"
*Manufacturer: "Field Day"
*Product: "(Work Sheet)"
*ModelName: "Work sheet file"
*ShortNickName: "Work sheet file"
*NickName: "Work sheet file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsFilter: "text/plain 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Letter
*PageSize Letter: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: Letter
*PageRegion Letter: ""
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: Letter
*PaperDimension Letter: "612 792"
EOF
cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" >"$cups/log/stdout" 2>&1 &
cupsd_pid=$!
e2e_at_exit "kill $cupsd_pid 2>/dev/null; wait $cupsd_pid 2>/dev/null"
export CUPS_SERVER="$cups/cups.sock"
for _ in $(seq 100); do [ -S "$CUPS_SERVER" ] && break; sleep 0.05; done
if ! [ -S "$CUPS_SERVER" ] || ! lpadmin -p fieldday -E -v "file://$cups/sheet.out" \
    -P "$cups/sheet.ppd" 2>/dev/null; then
    echo "the CUPS scheduler cannot run here: skipped"
    cat "$cups/log/stdout" "$cups/log/error_log" 2>/dev/null | tail -5
    exit 77
fi

# The jobs the spooler has taken, in order, and one job's pages as they were handed over.
jobs() { ls "$cups/spool" | grep -c '^d.*-001$'; }
job() { cat "$cups/spool/$(ls "$cups/spool" | grep '^d.*-001$' | sort | sed -n "${1}p")"; }
wait_jobs() {
    local tries=200
    while [ "$(jobs)" -lt "$1" ] && [ "$tries" -gt 0 ]; do sleep 0.05; tries=$((tries - 1)); done
    [ "$(jobs)" = "$1" ] || e2e_fail "$(jobs) print jobs, not $1"
}
contact() {
    e2e_type log "K${1}AB"; e2e_keys log Enter
    e2e_type log "1aon"; e2e_keys log Enter
    e2e_wait log "$(printf '%5d' $(($1 + 1)))" || exit 1
}

e2e_contest "$dir" "Spool Club" 40-SSB 43200
e2e_listing "$dir"
e2e_start log "$dir" VT-COLOR VT_SOUND=off "VT_PRINTER=spool:lp -d fieldday" \
    "CUPS_SERVER=$CUPS_SERVER" "$(e2e_noon)"
e2e_wait log "PRINTER connected" && e2e_keys log y
e2e_wait log "clocks time correct" && e2e_keys log Enter
e2e_wait log "F1=Help" || exit 1

for i in $(seq 1 49); do contact "$i"; done
[ "$(jobs)" = 0 ] || e2e_fail "a job before the page was full"
contact 50
wait_jobs 1
page=$(job 1 | tr -d '\r')
echo "$page" | grep -q "log work sheet for 40-SSB" || e2e_fail "page 1 has no header: $page"
[ "$(echo "$page" | grep -c 'AB  *1A-ON')" = 50 ] || e2e_fail "page 1 does not hold 50 contacts"
echo "$page" | grep -q "K50AB" || e2e_fail "page 1 does not end with contact 50"
echo "ok: the full page is a job while the contest runs"

for i in 51 52 53; do contact "$i"; done
[ "$(jobs)" = 1 ] || e2e_fail "the page begun went out before it was full"
# The terminal window closed: the page begun still goes out, then the signal ends the logger.
kill -HUP "$(e2e_program_pid log)"
status=$(e2e_exit_status log 40)
[ "$status" = 129 ] || e2e_fail "the logger ended with '$status' after SIGHUP"
wait_jobs 2
page=$(job 2 | tr -d '\r')
echo "$page" | grep -q "log work sheet for 40-SSB" || e2e_fail "page 2 has no header: $page"
for i in 51 52 53; do echo "$page" | grep -q "K${i}AB" || e2e_fail "K${i}AB not on page 2"; done
echo "$page" | grep -q "K50AB" && e2e_fail "contact 50 printed twice"
[ "$(wc -c <"$dir/40-SSB.BND")" = $((53 * 22)) ] || e2e_fail "contacts lost"
echo "ok: the page begun is a job when the window closes"
echo "PASS"
