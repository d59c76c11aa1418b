#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Propagation between two laptops of a club, each a Syncthing instance on this machine set up
# by vt-club: the time from a record on stable storage at one to its being found as a
# duplicate at the other. Usage: bench/club_propagation.sh [build folder] [contacts]
set -e
b=$(cd "${1:-build}" && pwd)
n=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/e2e/syncthing_lib.sh"
root=$(mktemp -d "${TMPDIR:-/tmp}/vt-club-bench-XXXXXX")
trap 'st_cleanup; rm -rf "$root"' EXIT
h1="$root/h1" h2="$root/h2"
l1=$(pick_port); g1=$(pick_port); l2=$(pick_port); g2=$(pick_port)
make_home "$h1" "$g1" "$l1"
make_home "$h2" "$g2" "$l2"
start_st "$h1"
start_st "$h2"
id1=$(VT_SYNCTHING_HOME=$h1 VT_MACHINE_ID=a "$b/vt-club" init "$root/a/FD" --station STN1 | sed -n 's/^Device ID *//p')
id2=$(VT_SYNCTHING_HOME=$h2 VT_MACHINE_ID=b "$b/vt-club" init "$root/b/FD" --station STN2 | sed -n 's/^Device ID *//p')
VT_SYNCTHING_HOME=$h1 "$b/vt-club" join "$root/a/FD" "$id2@tcp://127.0.0.1:$l2" >/dev/null
VT_SYNCTHING_HOME=$h2 "$b/vt-club" join "$root/b/FD" "$id1@tcp://127.0.0.1:$l1" >/dev/null
wait_for 60 test -f "$root/b/FD/STN1/STATION.DAT" || st_fail "the laptops never connected"
"$b/bench/club_propagation" "$root/a/FD/STN1" "$root/b/FD/STN2" "$n"
