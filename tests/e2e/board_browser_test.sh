#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The club board in a real headless Chromium: the page loads with nothing asked of any other
# place; a station folder named <b>X shows those characters as text; the chart has one bar per
# hour of the contest; a contact logged by VT-COLOR in its station folder is on the page within
# 2 s; the kiosk page fits the screen; once the board ends (SIGTERM, status 0) the page keeps
# its figures and says since when; SIGINT ends it with status 0 too. Skipped (77) only when Chromium cannot start. On a failure a
# screenshot of the page is kept in $E2E_BUILD/e2e-artifacts.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
chromium=${CHROMIUM:-/usr/bin/chromium}
here=$(cd "$(dirname "$0")" && pwd)

root=$(e2e_folder)
club="$root/FD"
mkdir -p "$club/STN1" "$club/<b>X"
printf '"Test Club"\r\n"vt-fd"\r\n' >"$club/CLUB.DAT"
# Started two and a half hours ago by the real clock: three hours of the contest so far.
now=$(date -u +%s)
start=$(( (now % 86400 - 9000 + 86400) % 86400 ))
stamp() { date -u -d "@$(( now - $1 * 60 ))" +%H:%M; }
# One contact already, so the next is not the first, which would start the contest anew.
e2e_contest "$club/STN1" "Test Club" 40-SSB "$start" QQ0ZZ 1A-ON "$(stamp 145)"
printf '"<b>X"\r\n"laptop-b"\r\n' >"$club/<b>X/STATION.DAT"
printf '%-8s%-9s%s%-8s%-9s%s' QQ1AA 1A-ON "$(stamp 140)" QQ2BB 2A-NH "$(stamp 70)" \
    >"$club/<b>X/20-CW.BND"

# The logger of STN1, on the real clock.
e2e_start_resumed log "$club/STN1" VT-COLOR VT_MACHINE_ID=laptop-a || exit 1

"$E2E_BUILD/vt-club" board "$club" --listen 127.0.0.1:0 >"$root/board.out" 2>&1 &
board=$!
e2e_at_exit "kill $board 2>/dev/null"
for _ in $(seq 100); do grep -q '^The club board' "$root/board.out" && break; sleep 0.1; done
url=$(sed -n 's/^The club board of .* is at \(http:[^ ]*\)$/\1/p' "$root/board.out")
[ -n "$url" ] || e2e_fail "the board printed no address: $(cat "$root/board.out")"

work="$root/browser"
mkdir -p "$work"
python3 "$here/board_browser.py" "$chromium" "$url" "$work" \
    load text '<b>X' bars 3 appears "$club/STN1/40-SSB.BND" QQ7XY "$work/ready" \
    kiosk signal "$work/checked" wait "$work/ended" stale >"$work/driver.out" 2>&1 &
driver=$!
e2e_at_exit "kill $driver 2>/dev/null"

waited=0
while [ ! -e "$work/ready" ] && kill -0 "$driver" 2>/dev/null && [ $waited -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if [ -e "$work/ready" ]; then
    e2e_type log "qq7xy"; e2e_keys log Enter
    e2e_wait log "Class/Sect" || exit 1
    e2e_type log "5aon"; e2e_keys log Enter
    e2e_wait log "QQ7XY" || exit 1
    waited=0
    while [ ! -e "$work/checked" ] && kill -0 "$driver" 2>/dev/null && [ $waited -lt 600 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
fi
if [ -e "$work/checked" ]; then
    kill -TERM "$board"
    wait "$board"
    status=$?
    [ "$status" = 0 ] || e2e_fail "the board ended with status $status on SIGTERM"
    grep -q 'has ended' "$root/board.out" || e2e_fail "the board did not end cleanly"
    touch "$work/ended"
fi
wait "$driver"
result=$?
cat "$work/driver.out"
if [ "$result" = 77 ]; then exit 77; fi
if [ "$result" != 0 ]; then
    keep="$E2E_BUILD/e2e-artifacts"
    mkdir -p "$keep"
    [ -f "$work/board-failure.png" ] && cp "$work/board-failure.png" "$keep/" &&
        echo "screenshot kept: $keep/board-failure.png"
    tail -20 "$work/chromium.log" 2>/dev/null
    e2e_fail "the board in the browser"
fi

# Ctrl-C ends it as cleanly as SIGTERM.
"$E2E_BUILD/vt-club" board "$club" --listen 127.0.0.1:0 >"$root/board2.out" 2>&1 &
board=$!
for _ in $(seq 100); do grep -q '^Ctrl-C ends it' "$root/board2.out" && break; sleep 0.1; done
kill -INT "$board"
wait "$board"
status=$?
[ "$status" = 0 ] && grep -q 'has ended' "$root/board2.out" ||
    e2e_fail "the board ended with status $status on SIGINT: $(cat "$root/board2.out")"
echo "board in a browser: passed"
