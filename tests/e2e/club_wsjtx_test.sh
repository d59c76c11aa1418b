#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The digital laptop as a club station, on one machine: vt-club wsjtx in station FT8 and a
# logger in station STN1 on 20-DIG. A contact WSJT-X logs (both its messages) is written once
# at FT8, refused as a duplicate at STN1 within 2 seconds, and counted in STN1's grand total;
# a logger started in FT8's folder is refused with the bridge's name; the bridge ends cleanly
# on SIGTERM.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
send="$E2E_BUILD/tests/e2e/vt-wsjtx-send"
[ -x "$send" ] || e2e_fail "no $send"

club=$(e2e_folder)
printf '"Test Club"\r\n' >"$club/CLUB.DAT"
mkdir "$club/STN1" "$club/FT8"
printf '"STN1"\r\n"laptop-a"\r\n' >"$club/STN1/STATION.DAT"
e2e_contest "$club/STN1" "Test Club" 20-DIG 43200

port=$(e2e_udp_port)
# The bridge through a wrapper that leaves its process id: exec keeps it.
cat >"$club/bridge.sh" <<SCRIPT
#!/bin/sh
echo \$\$ >"$club/bridge.pid"
exec "$E2E_BUILD/vt-club" wsjtx "$club/FT8" --listen 127.0.0.1:$port
SCRIPT
chmod +x "$club/bridge.sh"
e2e_start bridge "$club" "$club/bridge.sh" VT_MACHINE_ID=laptop-ft8
e2e_wait bridge "Listening for WSJT-X on 127.0.0.1:$port" || exit 1
e2e_wait bridge "(station FT8)" || exit 1
bridge_pid=$(cat "$club/bridge.pid")
e2e_at_exit "kill $bridge_pid 2>/dev/null"
[ "$(cat "$club/FT8/STATION.DAT")" = "$(printf '"FT8"\r\n"laptop-ft8"\r\n')" ] ||
    e2e_fail "the bridge did not claim FT8 for its laptop"

e2e_start_resumed one "$club/STN1" VT-COLOR VT_MACHINE_ID=laptop-a || exit 1

"$send" "$port" QQ1ABC "2A ON" 20m || e2e_fail "could not send"
e2e_wait bridge "20-DIG  #1  QQ1ABC  2A-ON  " || exit 1
start=$(date +%s.%N)
e2e_type one QQ1ABC
e2e_keys one Enter
# The club re-reads within 2 s; the wait allows 5 so a loaded test machine does not fail it,
# and the time it took is printed.
e2e_wait one "logged by FT8" 5 || e2e_fail "STN1 did not refuse FT8's contact within 5 seconds"
echo "ok: refused as FT8's after $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
e2e_keys one Enter
e2e_wait one "Grand Total       1" || e2e_fail "STN1's grand total leaves FT8's contact out"
[ "$(wc -c <"$club/FT8/20-DIG.BND")" = 22 ] || e2e_fail "not one record at FT8"
e2e_screen bridge | grep -q "refused" && e2e_fail "the bridge refused a message of the contact"

# A logger in the bridge's folder is refused, naming the bridge.
e2e_start two "$club/FT8" VT-COLOR VT_SOUND=off VT_PRINTER=none VT_MACHINE_ID=laptop-ft8
e2e_wait two "vt-club wsjtx, process $bridge_pid" || e2e_fail "a logger was let into the bridge's folder"
e2e_keys two Enter
[ "$(e2e_exit_status two)" = 1 ] || e2e_fail "the refused logger did not end with status 1"

kill -TERM "$bridge_pid"
[ "$(e2e_exit_status bridge)" = 0 ] || e2e_fail "the bridge did not end cleanly on SIGTERM"
echo "ok: the bridge is a club station"
