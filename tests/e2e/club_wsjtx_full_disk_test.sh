#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The WSJT-X bridge on a full disk: the contact is said not written yet, nothing partial is in
# the band file, and once there is room it is written, once, and its line printed.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
send="$E2E_BUILD/tests/e2e/vt-wsjtx-send"
dir=$(e2e_folder)
mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null || { echo "cannot mount a tmpfs: skipped"; exit 77; }
e2e_at_exit 'umount -l "$dir" 2>/dev/null'
# 186 contacts end 4 bytes short of a page: the next one needs a page the full disk lacks.
for i in $(seq 100 285); do printf 'QA%-6s1A-ON    10:00' "$i"; done >"$dir/20-DIG.BND"
first=$(cat "$dir/20-DIG.BND")

port=$(e2e_udp_port)
cat >"$dir/bridge.sh" <<SCRIPT
#!/bin/sh
echo \$\$ >"$dir/bridge.pid"
exec "$E2E_BUILD/vt-club" wsjtx "$dir" --listen 127.0.0.1:$port
SCRIPT
chmod +x "$dir/bridge.sh"
e2e_start bridge "$dir" "$dir/bridge.sh"
e2e_wait bridge "Listening for WSJT-X" || exit 1
bridge_pid=$(cat "$dir/bridge.pid")
e2e_at_exit "kill $bridge_pid 2>/dev/null"
dd if=/dev/zero of="$dir/filler" bs=4k 2>/dev/null

"$send" "$port" QQ7XY "5A ON" 20m || e2e_fail "could not send"
e2e_wait bridge "QQ7XY on 20-DIG NOT logged yet: disk full: 20-DIG.BND (trying again every 2 s)" || exit 1
sleep 2.5
[ "$(cat "$dir/20-DIG.BND")" = "$first" ] || e2e_fail "a partial record is in the band file"
e2e_screen bridge | grep -q "#187" && e2e_fail "a line for a contact not written"

rm -f "$dir/filler"
e2e_wait bridge "20-DIG  #187  QQ7XY  5A-ON  " 5 || e2e_fail "the contact was not written once there was room"
[ "$(wc -c <"$dir/20-DIG.BND")" = $((187 * 22)) ] || e2e_fail "not one record more"
kill -TERM "$bridge_pid"
[ "$(e2e_exit_status bridge)" = 0 ] || e2e_fail "the bridge did not end cleanly"
echo "ok: a full disk holds the contact back until there is room"
