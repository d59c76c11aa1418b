#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Crash safety of the real logger: its own process is killed with SIGKILL at random moments
# while contacts are typed (no hang-up, no chance to clean up); after every kill, each contact
# whose next contact number had been shown is in the band file, and no state file is empty or
# half written.
# Usage: logger_crash_soak.sh BUILD_DIR [ROUNDS] [SEED]   (the test suite runs a few rounds
# through logger_crash_test.sh; run this by hand with more rounds for a longer soak). The seed
# (also VT_SOAK_SEED) fixes the number of contacts typed and the moments of the kills; it is
# printed first, so a failing soak can be run again with the same choices.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
rounds=${2:-3}
seed=${3:-${VT_SOAK_SEED:-$(( $(date +%s) % 32768 + $$ % 1000 ))}}
echo "crash soak: seed $seed ($0 $1 $rounds $seed runs it again)"
RANDOM=$seed
dir=$(e2e_folder)
fail() { e2e_fail "$* (seed $seed)"; }

start() {
    e2e_start crash "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
    e2e_wait crash "PRINTER connected" && e2e_keys crash Enter &&
        e2e_wait crash "clocks time correct" && e2e_keys crash Enter && e2e_wait crash "F1=Help"
}
shown_number() { e2e_row crash 11 | awk '{print $2}' | tr -dc '0-9'; }
check_state_files() {
    local f
    for f in "$dir"/*.DAT; do
        [ -s "$f" ] || fail "empty state file $f"
        case "$(basename "$f")" in
            PresBand.DAT | ClubName.DAT) grep -q '^".*"'$'\r''$' "$f" || fail "bad $f" ;;
            StarTime.DAT) grep -qE '^[0-9.]+'$'\r''$' "$f" || fail "bad $f" ;;
        esac
    done
}

printf '"Crash Test Club"\r\n' >"$dir/ClubName.DAT"
printf '"20-CW.BND"\r\n' >"$dir/PresBand.DAT"
printf '3600\r\n' >"$dir/StarTime.DAT"
: >"$dir/20-CW.BND"
printf '\r\n Volume\r\n Directory of  %s\r\n\r\n 0 File(s)\r\n' "$dir" >"$dir/DIR-FILE"

n=0
for round in $(seq 1 "$rounds"); do
    start || fail "round $round: the logger did not come up"
    pid=$(e2e_program_pid crash) || fail "round $round: no logger process"
    typed=$((RANDOM % 5 + 1))
    for _ in $(seq 1 $typed); do
        n=$((n + 1))
        e2e_type crash "QQ${n}K"; e2e_keys crash Enter
        e2e_type crash "5AON"; e2e_keys crash Enter
        # Sometimes the kill comes while a contact is still being typed or recorded.
        [ $((RANDOM % 3)) -eq 0 ] && sleep 0.$((RANDOM % 4))
    done
    # Let some of the typed contacts through (each takes about 0.7 s of tones), then kill.
    # (drawn here: a command substitution would draw from a sequence of its own, not the seed's)
    r=$RANDOM
    sleep "$(awk -v n="$typed" -v r="$r" 'BEGIN { printf "%.2f", 0.2 + n * 0.8 * (r / 32768) }')"
    shown=$(shown_number)
    kill -KILL "$pid"
    # The shell in the pane reports how the logger ended: by the kill (128 + 9), nothing else.
    status=$(e2e_exit_status crash 5)
    e2e_kill crash
    [ "$status" = 137 ] || fail "round $round: the logger ended with status $status, not by the kill"
    [ -n "$shown" ] || fail "round $round: no contact number on screen"
    records=$(($(stat -c %s "$dir/20-CW.BND") / 22))
    [ "$records" -ge $((shown - 1)) ] ||
        fail "round $round: contact $((shown - 1)) was shown as done but the file holds $records"
    for k in $(seq 1 $((shown - 1))); do
        rec=$(dd if="$dir/20-CW.BND" bs=22 skip=$((k - 1)) count=1 2>/dev/null)
        case "$rec" in
            QQ*K*5A-ON*) ;;
            *) fail "round $round: record $k is '$rec'" ;;
        esac
    done
    check_state_files
    # Contacts typed after the last number shown may have reached the file too.
    n=$records
    echo "round $round: shown $shown, file holds $records contacts"
done
echo "crash soak passed: $rounds rounds, seed $seed"
