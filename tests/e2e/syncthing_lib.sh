# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for runs with real Syncthing instances on this machine, each a laptop of its own:
# a home per instance, listening on 127.0.0.1 only, started and ended by process id.
#
#   make_home HOME GUI_PORT LISTEN_PORT   keys and settings of a new instance
#   start_st HOME                         starts it and waits until it answers
#   st_pid HOME                           its processes' ids
#   st_gone HOME                          true when none of them runs
#   st_cleanup                            ends every instance this run started
#   st_keep_logs HOME...                  on a failed run, keeps each home's syncthing.log
#   pick_port                             a free TCP port
#   wait_for SECONDS COMMAND...           until the command succeeds
st_fail() { echo "FAIL: $*"; exit 1; }

ST_PIDS=""
# The ports picked so far: $$ is the script's own in every subshell.
ST_PICKED_PORTS="${E2E_ROOT:-${TMPDIR:-/tmp}}/vt-picked-ports-$$"
# Ends every Syncthing process this run started, by its id.
st_cleanup() {
    local p
    rm -f "$ST_PICKED_PORTS"
    for p in $ST_PIDS; do kill "$p" 2>/dev/null; done
    for p in $ST_PIDS; do
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
}

# Called at exit: when the run failed, each Syncthing's own log is copied out of the run's
# folder (which is removed) into the build's Testing folder, and its end is shown.
# ST_KEEP_FOLDERS: folders whose listing (sizes, times) is kept beside the logs.
ST_LOG_HOMES="" ST_KEEP_FOLDERS=""
st_keep_logs() {
    local rc=${status:-0} h keep
    [ "$rc" = 0 ] || [ "$rc" = 77 ] && return 0
    keep="$E2E_BUILD/Testing/club-sync-logs/$(date -u +%Y%m%dT%H%M%S)-$$"
    mkdir -p "$keep" || return 0
    # shellcheck disable=SC2086
    [ -z "$ST_KEEP_FOLDERS" ] || ls -laR --time-style=full-iso $ST_KEEP_FOLDERS >"$keep/folders.txt" 2>&1
    for h in $ST_LOG_HOMES; do
        syncthing cli --home="$h" show connections >"$keep/$(basename "$h")-connections.json" 2>&1
        [ -f "$h/syncthing.log" ] || continue
        cp "$h/syncthing.log" "$keep/$(basename "$h").log"
        echo "---- end of $(basename "$h")'s syncthing.log (whole in $keep) ----"
        tail -n 30 "$h/syncthing.log"
    done
}

# A port no socket uses, in any state: a connection's own end holds one too.
port_free() { ! ss -Htan "sport = :$1" 2>/dev/null | grep -q .; }
# Below the kernel's range of ephemeral ports: a port picked inside it can be taken, between
# the pick and the instance's start, by the local end of any connection made meanwhile (every
# `syncthing cli` call makes one), and the instance then fails to listen. Never one already
# picked in this run: the instances bind theirs only when they start. Called as $(pick_port),
# so the picks are kept in a file, not a variable.
pick_port() {
    local low picked=$ST_PICKED_PORTS
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
    [ "$low" -gt 12000 ] 2>/dev/null || low=32768
    local p=$(( 10000 + RANDOM % (low - 10000) ))
    while ! port_free "$p" || grep -qx "$p" "$picked" 2>/dev/null; do
        p=$(( p + 1 < low ? p + 1 : 10000 ))
    done
    echo "$p" >>"$picked"
    echo "$p"
}

# A home per laptop: its own keys, its GUI and its listening port on 127.0.0.1 only.
make_home() {
    local home=$1 gui=$2 listen=$3
    syncthing generate --no-default-folder --skip-port-probing --home="$home" >/dev/null 2>&1 ||
        st_fail "syncthing generate failed"
    sed -i -e "s|<address>127.0.0.1:8384</address>|<address>127.0.0.1:$gui</address>|" \
        -e "s|<listenAddress>default</listenAddress>|<listenAddress>tcp://127.0.0.1:$listen</listenAddress>|" \
        -e "s|<urAccepted>0</urAccepted>|<urAccepted>-1</urAccepted>|" \
        -e "s|<crashReportingEnabled>true</crashReportingEnabled>|<crashReportingEnabled>false</crashReportingEnabled>|" \
        -e "s|<autoUpgradeIntervalH>12</autoUpgradeIntervalH>|<autoUpgradeIntervalH>0</autoUpgradeIntervalH>|" \
        -e "s|<localAnnounceEnabled>true</localAnnounceEnabled>|<localAnnounceEnabled>false</localAnnounceEnabled>|" \
        "$home/config.xml"
}
# The processes of the Syncthing of home $1 (its monitor and the one it runs), by their
# unique --home: the test's own, never another user's of the same name.
st_pid() {
    local p
    for p in /proc/[0-9]*; do
        { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -qF -- "serve --no-browser" || continue
        { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -qF -- "--home=$1 " && echo "${p#/proc/}"
    done
}
st_gone() { [ -z "$(st_pid "$1")" ]; }
st_up() { syncthing cli --home="$1" show system >/dev/null 2>&1; }
start_st() {
    setsid syncthing serve --no-browser --no-restart --no-upgrade --home="$1" \
        --logfile="$1/syncthing.log" >/dev/null 2>&1 &
    ST_PIDS="$ST_PIDS $!"
    for _ in $(seq 200); do st_up "$1" && ST_PIDS="$ST_PIDS $(st_pid "$1")" && return 0; sleep 0.1; done
    st_fail "syncthing in $1 did not start"
}
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
    local tries=$(( $1 * 10 ))
    shift
    while [ "$tries" -gt 0 ]; do "$@" && return 0; sleep 0.1; tries=$((tries - 1)); done
    return 1
}

