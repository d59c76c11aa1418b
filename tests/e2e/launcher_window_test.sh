#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vt-logger in the terminal window it opened from the desktop's menu: the window stays open
# on the logger's last words, at END (how many contacts, where the log is) as after a
# failure, until ENTER; the launcher ends with the logger's status.
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
launcher="$E2E_BUILD/installed/vt-logger"
[ -f "$launcher" ] || e2e_fail "no $launcher"

root=$(e2e_folder)
dir=$(e2e_folder)
e2e_contest "$dir" "Test Radio Club" 40-SSB 43200 QQ1AB 2A-ON 12:00
# The window's command, as the launcher gives it to the terminal it opens.
cat >"$root/window.sh" <<SCRIPT
#!/bin/sh
PATH="$E2E_BUILD:\$PATH" VT_LOGGER_WINDOW=1 exec sh "$launcher" "$dir"
SCRIPT
chmod +x "$root/window.sh"

e2e_start win "$root" "$root/window.sh" VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
e2e_resumed win || exit 1
e2e_type win "END"; e2e_keys win Enter
e2e_wait win "Quit and Exit to DOS Y/N" || exit 1
e2e_type win "y"
e2e_wait win "logging ended: 1 contact on 40-SSB" || exit 1
e2e_wait win "Press ENTER to close this window." || exit 1
[ "$(e2e_exit_status win 0.5)" = "still running" ] || e2e_fail "the window closed on END's line"
e2e_keys win Enter
status=$(e2e_exit_status win)
[ "$status" = 0 ] || e2e_fail "the launcher ended with $status after END"
echo "launcher window: END's line stays until ENTER"
