#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A club of two laptops on one machine: two Syncthing instances with homes of their own,
# listening on 127.0.0.1 only, each with its own copy of the club folder and a logger in its
# own station. Laptop A starts the club; laptop B joins it and claims its station only once the
# club folder has arrived. A call logged on one is a duplicate on the other once it has
# arrived; with one Syncthing stopped both go on logging, and once it is back both copies are
# the same, with no conflict file and nothing lost. A laptop that stops answering is shown
# silent; a new laptop C takes A's station over; vt-club stop and start bring B's Syncthing
# down and back.
# When the run fails, each Syncthing's own log is kept in the build's Testing folder.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
command -v syncthing >/dev/null 2>&1 || { echo "syncthing is not installed: skipped"; exit 77; }

root=$(e2e_folder)
a="$root/a/FD2027" b="$root/b/FD2027"
. "$(dirname "$0")/syncthing_lib.sh"
e2e_at_exit st_cleanup

h1="$root/h1" h2="$root/h2" h3="$root/h3" c="$root/c/FD2027"
ST_LOG_HOMES="$h1 $h2 $h3" ST_KEEP_FOLDERS="$root/a $root/b $root/c"
e2e_at_exit st_keep_logs
# A failed run shows both loggers' screens too.
show_screens() {
    [ "${status:-0}" = 0 ] && return 0
    local n
    for n in one two three; do echo "---- screen $n ----"; e2e_screen "$n" 2>/dev/null; done
}
e2e_at_exit show_screens
l1=$(pick_port); g1=$(pick_port); l2=$(pick_port); g2=$(pick_port)
make_home "$h1" "$g1" "$l1"
make_home "$h2" "$g2" "$l2"
# Its logs tell when it saw a change and scanned it: what a failed run needs to tell a change
# not noticed from one not sent.
export STTRACE=watchaggregator,scanner
club_a() { VT_SYNCTHING_HOME=$h1 VT_MACHINE_ID=laptop-a "$E2E_BUILD/vt-club" "$@"; }
club_b() { VT_SYNCTHING_HOME=$h2 VT_MACHINE_ID=laptop-b "$E2E_BUILD/vt-club" "$@"; }

# Laptop A starts the club: vt-club starts its Syncthing itself; its process id comes from
# Syncthing. The logger's first start there wrote the club's name into the station.
out=$(club_a init "$a" --station STN1 --club "Test Club") || e2e_fail "init on laptop A: $out"
ST_PIDS="$ST_PIDS $(st_pid "$h1")"
id1=$(echo "$out" | sed -n 's/^Device ID *//p')
# The ID@tcp://ADDRESS:PORT form the others can give: where it listens, here 127.0.0.1 only.
[ "$(echo "$out" | grep "^Address")" = "Address      $id1@tcp://127.0.0.1:$l1" ] ||
    e2e_fail "init's address: $out"
printf '"Test Club"\r\n' >"$a/STN1/ClubName.DAT"
# Laptop B, whose Syncthing already runs, joins: no station claimed before the club arrived.
start_st "$h2"
out=$(club_b init "$b") || e2e_fail "init on laptop B: $out"
echo "$out" | grep -q "^Station      none claimed yet" || e2e_fail "B claimed a station: $out"
id2=$(echo "$out" | sed -n 's/^Device ID *//p')
[ -n "$id1" ] && [ -n "$id2" ] || e2e_fail "no device IDs: '$id1' '$id2'"
out=$(club_b init "$b" --station STN1 2>&1) && e2e_fail "B claimed a station before joining: $out"
echo "$out" | grep -q "shares .* with no other laptop yet" || e2e_fail "B's refusal: $out"
[ ! -e "$b/STN1" ] || e2e_fail "a refused claim left $b/STN1"
[ "$(syncthing cli --home="$h1" config options global-ann-enabled get)" = false ] ||
    e2e_fail "global discovery left on"
[ "$(syncthing cli --home="$h1" config folders vt-fd2027 fswatcher-delays get)" = 1 ] ||
    e2e_fail "watcher delay not set"
# A club folder made by hand is not in Syncthing: join says so, without Syncthing's help text.
mkdir -p "$root/hand/FD" && printf '"Hand Club"\r\n' >"$root/hand/FD/CLUB.DAT"
out=$(club_a join "$root/hand/FD" "$id2" 2>&1) && e2e_fail "join on a folder not shared: $out"
echo "$out" | grep -q "run vt-club init" && ! echo "$out" | grep -qi "help topic" ||
    e2e_fail "join on a hand-made club folder: $out"
club_a join "$a" "$id2@tcp://127.0.0.1:$l2" >"$root/join" 2>&1 || { head -5 "$root/join"; e2e_fail "join on A"; }
club_b join "$b" "$id1@tcp://127.0.0.1:$l1" >/dev/null || e2e_fail "join on B"
# B waits for the club folder, then claims its station; the club's name comes from the club.
out=$(club_b init "$b" --station STN2 2>&1) || e2e_fail "B's claim: $out"
[ -f "$b/STN1/STATION.DAT" ] || e2e_fail "B claimed before STN1 had arrived"
grep -q '^"Test Club"' "$b/CLUB.DAT" || e2e_fail "B's club name: $(cat "$b/CLUB.DAT")"
wait_for 30 test -f "$a/STN2/STATION.DAT" || e2e_fail "laptop A never got STN2"
echo "ok: laptop B joins the club, and claims its station once the club folder has arrived"

for s in "$a/STN1" "$b/STN2"; do
    printf '"Test Club"\r\n' >"$s/ClubName.DAT"
    printf '"40-SSB.BND"\r\n' >"$s/PresBand.DAT"
    printf '43200\r\n' >"$s/StarTime.DAT"
done
resume() {
    e2e_wait "$1" "PRINTER connected" || exit 1
    e2e_keys "$1" Enter
    e2e_wait "$1" "clocks time correct" || exit 1
    e2e_keys "$1" Enter
    e2e_wait "$1" "Accept as is?" && e2e_keys "$1" Y
    e2e_wait "$1" "Enter Band & Mode" && e2e_keys "$1" Enter
    e2e_wait "$1" "F1=Help" || exit 1
}
log_contact() {  # log_contact NAME CALL CLASS
    e2e_type "$1" "$2"; e2e_keys "$1" Enter
    e2e_wait "$1" "Class/Sect" || exit 1
    e2e_type "$1" "$3"; e2e_keys "$1" Enter
    sleep 0.5
}
e2e_start one "$a/STN1" VT-COLOR VT_SOUND=off VT_PRINTER=none VT_MACHINE_ID=laptop-a
e2e_start two "$b/STN2" VT-COLOR VT_SOUND=off VT_PRINTER=none VT_MACHINE_ID=laptop-b
resume one
resume two

# Logged on A; once it has arrived on B, B refuses it on the same band-mode.
log_contact one QQ1ABC 2AON
start=$(date +%s.%N)
wait_for 30 test -s "$b/STN1/40-SSB.BND" || e2e_fail "the contact never reached laptop B"
echo "ok: arrived after $(awk -v a="$start" -v b="$(date +%s.%N)" "BEGIN { printf \"%.1f\", b - a }") s"
e2e_type two QQ1ABC; e2e_keys two Enter
e2e_wait two "logged by STN1" || e2e_fail "laptop B took a duplicate of STN1's contact"
e2e_keys two Enter
e2e_wait two "Grand Total       1" || e2e_fail "laptop B does not count the club"
echo "ok: a contact of another station is a duplicate and counts in the club's total"

# A's Syncthing stops: both go on logging; once it runs again both copies are the same.
for p in $(st_pid "$h1"); do kill "$p"; done
wait_for 10 st_gone "$h1" || e2e_fail "syncthing of laptop A did not end"
log_contact one QQ2AAA 1ANH
log_contact two QQ3BBB 3ACT
e2e_wait two "Grand Total       2" || e2e_fail "laptop B stopped logging"
start_st "$h1"
wait_for 60 sh -c "[ \$(stat -c %s '$b/STN1/40-SSB.BND') = 44 ] && [ \$(stat -c %s '$a/STN2/40-SSB.BND') = 22 ]" ||
    e2e_fail "the copies did not converge"
for f in STN1/40-SSB.BND STN2/40-SSB.BND; do
    cmp -s "$a/$f" "$b/$f" || e2e_fail "$f differs between the laptops"
done
conflicts=$(find "$root" -name '*sync-conflict*')
[ -z "$conflicts" ] || e2e_fail "conflict files: $conflicts"
grep -q "QQ2AAA" "$a/STN1/40-SSB.BND" && grep -q "QQ3BBB" "$a/STN2/40-SSB.BND" || e2e_fail "a contact was lost"
club_a status "$a" >"$root/status" || e2e_fail "status failed"
grep -q "^Club Test Club in " "$root/status" || { cat "$root/status"; e2e_fail "status: club name"; }
grep -q "^STN2: laptop .*(laptop-b), connected" "$root/status" || { cat "$root/status"; e2e_fail "status does not show STN2 connected"; }
grep -q "^Club total 3 contacts: 40-SSB 3" "$root/status" || { cat "$root/status"; e2e_fail "status total"; }
echo "ok: with a laptop off the network both go on, and the copies converge without conflict"

# B's Syncthing stops answering but its connection stays open (as a laptop cut off): a minute
# on, A's status calls it silent though Syncthing still has it connected.
st2=$(st_pid "$h2")
for p in $st2; do kill -STOP "$p"; done
sleep 1
club_a status "$a" >"$root/status" || e2e_fail "status failed"
sleep 61
club_a status "$a" >"$root/status" || e2e_fail "status failed"
for p in $st2; do kill -CONT "$p"; done
grep -q "^STN2: laptop .*(laptop-b), silent$" "$root/status" &&
    grep -q "(laptop-b): silent, last heard [0-9:]* UTC ([0-9]* s ago); STN2$" "$root/status" ||
    { cat "$root/status"; e2e_fail "status does not call laptop B silent"; }
echo "ok: a laptop heard nothing from for a minute is silent"

# Laptop A is gone (its logger ended, vt-club stop ends its Syncthing): a new laptop C takes
# its station over by the README's steps, and names the club as the club does.
e2e_type one END; e2e_keys one Enter
e2e_wait one "Quit and Exit" && e2e_keys one Y
club_a stop >"$root/stop" || e2e_fail "stop: $(cat "$root/stop")"
wait_for 10 st_gone "$h1" || e2e_fail "vt-club stop left syncthing running"
l3=$(pick_port); g3=$(pick_port)
make_home "$h3" "$g3" "$l3"
club_c() { VT_SYNCTHING_HOME=$h3 VT_MACHINE_ID=laptop-c "$E2E_BUILD/vt-club" "$@"; }
out=$(club_c init "$c") || e2e_fail "init on laptop C: $out"
ST_PIDS="$ST_PIDS $(st_pid "$h3")"
id3=$(echo "$out" | sed -n 's/^Device ID *//p')
club_c join "$c" "$id2@tcp://127.0.0.1:$l2" >/dev/null || e2e_fail "join on C"
club_b join "$b" "$id3@tcp://127.0.0.1:$l3" >/dev/null || e2e_fail "join on B"
out=$(club_c init "$c" --station STN1 2>&1) && e2e_fail "another laptop's station taken without --take-over"
# C's Syncthing fetches the club folder from the join on: by then STN1's band files may be here
# and its STATION.DAT not yet, and the name is refused as taken all the same.
echo "$out" | grep -Eq "station STN1 (belongs to laptop laptop-a|is in the club already \(its band)" ||
    e2e_fail "C's refusal: $out"
club_c init "$c" --station STN1 --take-over >/dev/null || e2e_fail "--take-over refused"
grep -q '^"Test Club"' "$c/CLUB.DAT" || e2e_fail "C's club name: $(cat "$c/CLUB.DAT")"
cmp -s "$b/STN1/40-SSB.BND" "$c/STN1/40-SSB.BND" || e2e_fail "C claimed STN1 before its log arrived"
wait_for 30 grep -q laptop-c "$b/STN1/STATION.DAT" || e2e_fail "the new claim never reached laptop B"
e2e_start three "$c/STN1" VT-COLOR VT_SOUND=off VT_PRINTER=none VT_MACHINE_ID=laptop-c
resume three
log_contact three QQ5EEE 1ANH
wait_for 30 grep -q QQ5EEE "$b/STN1/40-SSB.BND" || e2e_fail "C's contact never reached B"
[ -z "$(find "$root" -name '*sync-conflict*')" ] || e2e_fail "the take-over made a conflict"
echo "ok: a new laptop takes a station over and goes on with its log"

# B stopped and started again (as over a reboot): what C logged meanwhile arrives.
club_b stop >"$root/stop" || e2e_fail "stop: $(cat "$root/stop")"
wait_for 10 st_gone "$h2" || e2e_fail "vt-club stop left syncthing running"
log_contact three QQ6FFF 2AON
club_b start >"$root/start" || e2e_fail "start: $(cat "$root/start")"
grep -q "its log: $h2/syncthing.log" "$root/start" || e2e_fail "start: $(cat "$root/start")"
ST_PIDS="$ST_PIDS $(st_pid "$h2")"
wait_for 60 grep -q QQ6FFF "$b/STN1/40-SSB.BND" || e2e_fail "nothing arrived after vt-club start"
echo "ok: vt-club stop and start"
echo "PASS"
