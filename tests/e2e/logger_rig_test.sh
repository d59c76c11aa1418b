#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The radio through Hamlib's own daemon: rigctld with its dummy radio on a free port, turned
# with rigctl as an operator turns the knob. The frequency shows on row 3; the band guard comes
# on row 25 as soon as the radio leaves the band logged and goes when it is back; F3 offers the
# radio's band; the daemon killed is "RIG?" while logging goes on; started again, the frequency
# is back.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
if ! command -v rigctld >/dev/null || ! command -v rigctl >/dev/null; then
    echo "rigctld and rigctl (Debian: libhamlib-utils) are not installed: skipped"
    exit 77
fi

rig_pid=""
port=""
e2e_at_exit '[ -n "$rig_pid" ] && kill "$rig_pid" 2>/dev/null'
rig() { rigctl -m 2 -r "127.0.0.1:$port" "$@"; }

# Starts the dummy radio's daemon on $port (a free one is picked the first time) and waits
# until it answers.
start_rigctld() {
    local tries=0 i
    while [ $tries -lt 10 ]; do
        tries=$((tries + 1))
        if [ -z "$fixed_port" ]; then
            port=$((20000 + RANDOM % 20000))
            # A port another daemon answers on (another test's, say) is not ours.
            rig f >/dev/null 2>&1 && continue
        fi
        rigctld -m 1 -T 127.0.0.1 -t "$port" >/dev/null 2>&1 &
        rig_pid=$!
        for i in $(seq 1 50); do
            if rig f >/dev/null 2>&1 && sleep 0.1 && kill -0 "$rig_pid" 2>/dev/null; then
                fixed_port=1
                return 0
            fi
            kill -0 "$rig_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$rig_pid" 2>/dev/null
        wait "$rig_pid" 2>/dev/null
        rig_pid=""
        sleep 0.2
    done
    e2e_fail "rigctld did not start on a port"
}
stop_rigctld() {
    kill "$rig_pid"
    wait "$rig_pid" 2>/dev/null
    rig_pid=""
}
fixed_port=""
start_rigctld
rig F 7150000 || exit 1
rig M LSB 2400 || exit 1

guard="Radio on 20 m SSB, logging 40-SSB: F3 changes band"
dir=$(e2e_folder)
e2e_contest "$dir" "Test Radio Club" 40-SSB 43200
e2e_start_resumed log "$dir" VT-COLOR "$(e2e_noon)" "VT_RIG=rigctld:127.0.0.1:$port" || exit 1
e2e_wait log "7.150 LSB" || exit 1
e2e_expect_row log 3 "7.150 LSB" || exit 1
e2e_expect_row log 25 "F1=Help" || exit 1

# Turned to 20 m: the guard comes while the prompt waits, without a key.
rig F 14250000 && rig M USB 2400 || exit 1
e2e_wait log "$guard" || exit 1
e2e_expect_row log 25 "$guard" || exit 1
rig F 7150000 || exit 1
e2e_wait_gone log "$guard" || exit 1
e2e_expect_row log 25 "F1=Help" || exit 1

# A contact made with the guard up is logged where the operator logs it.
rig F 14250000 || exit 1
e2e_wait log "$guard" || exit 1
e2e_type log "qq7xy"; e2e_keys log Enter
e2e_type log "5aon"; e2e_keys log Enter
e2e_wait log "QQ7XY               5A-ON" || exit 1
[ "$(cat "$dir/40-SSB.BND")" = "QQ7XY   5A-ON    12:00" ] ||
    e2e_fail "the band file holds '$(cat "$dir/40-SSB.BND")'"

# F3: the band prompt offers the radio's band-mode, and ENTER takes it.
e2e_keys log F3
e2e_wait log "Accept as is?" || exit 1
e2e_type log "y"
e2e_wait log "will take 20-SSB" || exit 1
e2e_keys log Enter
e2e_wait log "is now logging 20-SSB" || exit 1
e2e_wait log "F1=Help" || exit 1
e2e_expect_row log 3 "14.250 USB" || exit 1

# The daemon gone: "RIG?", and logging goes on.
stop_rigctld
e2e_wait log "RIG?" || exit 1
e2e_type log "qq8ab"; e2e_keys log Enter
e2e_type log "2aon"; e2e_keys log Enter
e2e_wait log "QQ8AB               2A-ON" || exit 1
[ "$(cat "$dir/20-SSB.BND")" = "QQ8AB   2A-ON    12:00" ] ||
    e2e_fail "the 20 m band file holds '$(cat "$dir/20-SSB.BND")'"

# Started again (the dummy radio starts on 145 MHz FM): the frequency is back, and the guard
# with it.
start_rigctld
e2e_wait log "145.000 FM" 15 || exit 1
e2e_wait log "Radio on 2 m FM, logging 20-SSB: F3 changes band" || exit 1
e2e_type log "end"; e2e_keys log Enter
e2e_wait log "Quit and Exit" || exit 1
e2e_type log "y"
[ "$(e2e_exit_status log)" = 0 ] || e2e_fail "the logger did not end well"
stop_rigctld
echo "logger rig: passed"
