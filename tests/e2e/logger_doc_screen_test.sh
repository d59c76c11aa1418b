#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The operator's guide (DOC) is shown in the logger's own screen: after the guide and END the
# shell's screen is as the logger found it, with the pager by default (more) and with one that
# switches screens itself (less).
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
guide="$(cd "$(dirname "$0")/../../docs" && pwd)/Vantrel.DOC"
[ -f "$guide" ] || e2e_fail "no guide at $guide"

for pager in "" less; do
    dir=$(e2e_folder)
    e2e_contest "$dir" "Doc Club" 40-SSB 3600 QQ1 5A-ON 10:00
    e2e_listing "$dir"
    cp "$guide" "$dir/"
    # The shell's screen before the logger: a line of its own. The shell stays after the
    # logger (a pane that has ended loses what its shell's screen held).
    printf '#!/bin/sh\necho "the shell screen before the logger"\n%q\necho $? >logger-status\nexec sleep 60\n' \
        "$E2E_BUILD/VT-COLOR" >"$dir/shell.sh"
    chmod +x "$dir/shell.sh"
    e2e_start log "$dir" "$dir/shell.sh" VT_SOUND=off VT_PRINTER=none ${pager:+PAGER=$pager}
    e2e_resumed log || exit 1
    e2e_type log "DOC"; e2e_keys log Enter
    e2e_wait log "OPERATOR'S GUIDE" || exit 1
    e2e_keys log q
    # more's own end asks for a key; less goes straight back.
    [ -n "$pager" ] || { e2e_wait log "press any key" && e2e_keys log Space; }
    e2e_resumed log || exit 1
    e2e_type log "END"; e2e_keys log Enter
    e2e_wait log "Quit and Exit to DOS Y/N" || exit 1
    e2e_type log "y"
    e2e_wait log "logging ended" || exit 1
    status=$(cat "$dir/logger-status" 2>/dev/null)
    [ "$status" = 0 ] || { e2e_screen log; e2e_fail "${pager:-more}: the logger ended with '$status'"; }
    e2e_expect_row log 1 "the shell screen before the logger" || exit 1
    if e2e_tmux capture-pane -p -t log | grep -q "OPERATOR'S GUIDE\|F1=Help"; then
        e2e_screen log
        e2e_fail "${pager:-more}: the guide or the logger is left on the shell's screen"
    fi
    e2e_kill log
done
echo "logger doc screen: more and less passed"
