#!/bin/bash
# Crash safety of the real logger: it is killed with SIGKILL at random moments while contacts
# are typed; after every kill, each contact whose next contact number had been shown is in the
# band file, and no state file is empty or half written.
# Usage: logger_crash_soak.sh BUILD_DIR [ROUNDS]   (the test suite runs a few rounds; run it by
# hand with more for a longer soak)
set -u
build=$(cd "${1:?build folder}" && pwd)
rounds=${2:-3}
program="$build/VT-COLOR"
[ -x "$program" ] || { echo "no $program"; exit 1; }
command -v tmux >/dev/null || { echo "tmux missing"; exit 1; }

work=$(mktemp -d /tmp/vt-crash-XXXXXX)
sock="vtcrash$$"
tm() { tmux -L "$sock" "$@"; }
cleanup() { tm kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

screen() { tm capture-pane -p -t crash 2>/dev/null; }
wait_for() {  # text, seconds
    local end=$((SECONDS + ${2:-10}))
    while [ $SECONDS -lt $end ]; do
        screen | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    echo "timed out waiting for: $1"; screen; return 1
}
start() {
    tm kill-server 2>/dev/null
    tm new-session -d -s crash -x 80 -y 25 \
        "cd '$work' && TERM=xterm VT_SOUND=off VT_PRINTER=none exec '$program'"
    wait_for "PRINTER connected" && tm send-keys -t crash Enter &&
        wait_for "clocks time correct" && tm send-keys -t crash Enter && wait_for "F1=Help"
}
shown_number() {  # the contact number on the entry row
    screen | sed -n '11p' | awk '{print $2}' | tr -dc '0-9'
}
check_state_files() {
    for f in "$work"/*.DAT; do
        [ -s "$f" ] || { echo "empty state file $f"; return 1; }
        case "$(basename "$f")" in
            PresBand.DAT|ClubName.DAT) grep -q '^".*"'$'\r''$' "$f" || { echo "bad $f"; return 1; } ;;
            StarTime.DAT) grep -qE '^[0-9.]+'$'\r''$' "$f" || { echo "bad $f"; return 1; } ;;
        esac
    done
}

printf '"Crash Test Club"\r\n' > "$work/ClubName.DAT"
printf '"20-CW.BND"\r\n' > "$work/PresBand.DAT"
printf '3600\r\n' > "$work/StarTime.DAT"
: > "$work/20-CW.BND"
printf '\r\n Volume\r\n Directory of  %s\r\n\r\n 0 File(s)\r\n' "$work" > "$work/DIR-FILE"

n=0
for round in $(seq 1 "$rounds"); do
    start || exit 1
    typed=$((RANDOM % 5 + 1))
    for i in $(seq 1 $typed); do
        n=$((n + 1))
        tm send-keys -t crash -l "QQ${n}K"; tm send-keys -t crash Enter
        tm send-keys -t crash -l "5AON"; tm send-keys -t crash Enter
        # Sometimes kill while the contact is still being typed or recorded.
        [ $((RANDOM % 3)) -eq 0 ] && sleep 0.$((RANDOM % 4))
    done
    # Let some of the typed contacts through (each takes about 0.7 s of tones), then kill.
    sleep "$(awk -v n="$typed" -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.2 + n * 0.8 * (r / 32768) }')"
    shown=$(shown_number)
    pid=$(tm list-panes -t crash -F '#{pane_pid}')
    kill -9 "$pid"
    sleep 0.2
    [ -n "$shown" ] || { echo "round $round: no contact number on screen"; screen; exit 1; }
    records=$(( $(stat -c %s "$work/20-CW.BND") / 22 ))
    if [ "$records" -lt $((shown - 1)) ]; then
        echo "round $round: contact $((shown - 1)) was shown as done but the file holds $records"
        exit 1
    fi
    for k in $(seq 1 $((shown - 1))); do
        rec=$(dd if="$work/20-CW.BND" bs=22 skip=$((k - 1)) count=1 2>/dev/null)
        case "$rec" in
            QQ*K*5A-ON*) ;;
            *) echo "round $round: record $k is '$rec'"; exit 1 ;;
        esac
    done
    check_state_files || exit 1
    # The numbering goes on from the file: contacts typed after the last shown number may have
    # reached it too.
    n=$records
    echo "round $round: shown $shown, file holds $records contacts"
done
echo "crash soak passed: $rounds rounds"
