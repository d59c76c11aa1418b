# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers for end-to-end tests: the real programs run in a detached tmux session of exactly
# 80 x 25, keys are sent to them and the screen is read back. Source it from a test script:
#
#   . "$(dirname "$0")/lib.sh"
#   e2e_init "$1"                       # the build folder; skips (exit 77) without tmux
#   dir=$(e2e_folder)                   # a fresh contest folder, removed at the end
#   e2e_start log "$dir" VT-COLOR VT_SOUND=off VT_PRINTER=none
#   e2e_wait log "PRINTER connected"    # waits (10 s by default) until the text is on screen
#   e2e_keys log Enter                  # tmux key names: Enter Escape BSpace Tab Up F1 .. F7
#   e2e_type log "QQ7XY"                # literal text, typed as it is
#   e2e_expect_row log 11 "QQ7XY"       # row 11 (1-25) holds the text
#   e2e_exit_status log                 # waits for the program to end, prints its status
#
# Functions:
#   e2e_init BUILD_DIR        checks tmux, sets E2E_BUILD, the private tmux server and HOME
#                             (inside the run's folder); keeps a trace of the script (set -x),
#                             printed if it fails; cleans up every session and folder on exit
#   e2e_at_exit COMMAND       runs COMMAND (eval) at the exit, before the cleanup
#   e2e_folder                prints the path of a new empty folder
#   e2e_contest FOLDER CLUB BAND START [CALL CLASS TIME ...]
#                             writes a contest in progress: club, band (e.g. 40-SSB), start
#                             (seconds since midnight) and the band file with the contacts given
#   e2e_listing FOLDER        writes the band listing a resumed logger finds (DIR-FILE)
#   e2e_start NAME FOLDER PROGRAM [VAR=VALUE ...]
#                             starts PROGRAM (a name in the build folder, or a path) in FOLDER
#                             with the variables given (TERM is tmux-256color unless given);
#                             the pane stays after the program ends so its status can be read
#   e2e_noon                  prints VT_CLOCK_OFFSET=... for e2e_start: the program's clock
#                             starts at 12:00:00 UTC on 06-26-2027
#   e2e_keys NAME KEY ...     sends tmux keys
#   e2e_type NAME TEXT        sends TEXT literally
#   e2e_screen NAME           prints the 25 rows as text
#   e2e_row NAME N            prints row N
#   e2e_wait NAME TEXT [SECONDS]       waits until TEXT is on the screen; else prints the
#                                      screen and fails
#   e2e_wait_gone NAME TEXT [SECONDS]  waits until TEXT is no longer on the screen
#   e2e_expect_row NAME N TEXT         fails (printing the screen) unless row N holds TEXT
#   e2e_expect_screen NAME GOLDEN [SHOWING]
#                             waits (5 s at most) until the whole screen, text and colours, is
#                             the golden screen GOLDEN; else prints the differences and fails.
#                             SHOWING: a text the screen shows when it is written anew (the
#                             phase of a flashing screen to keep). See "Golden screens" below.
#   e2e_exit_status NAME [SECONDS]     waits for the program to end and prints its exit status
#   e2e_program_pid NAME [SECONDS]     prints the process id of the program itself (not of the
#                                      shell that waits for it), to signal it
#   e2e_resumed NAME          answers a resumed logger's two questions (printer, clock) with
#                             ENTER and waits for its main screen
#   e2e_kill NAME             ends the session
#   e2e_fail MESSAGE          prints the message and exits 1
#
# Waiting polls the screen every 50 ms up to the time-out; nothing waits without a bound. The
# polls are left out of the trace, which keeps the script's own steps.
#
# Golden screens: tests/e2e/golden/SCRIPT/GOLDEN.sgr is the capture with its colours and
# attributes (capture-pane -pe, 25 lines), each escape sequence ESC [ P m written as {P};
# GOLDEN.txt is its text (as capture-pane -p), to read and to show a difference by. SCRIPT is
# the script's name without _test.sh.
# What runs on by itself is masked in both before they are compared (e2e_mask): a test starts
# its programs with e2e_noon, so the hour and minute hold still and only the seconds are left.
# E2E_UPDATE_GOLDEN=1 writes the golden files from the screens instead, once each has settled;
# review the changes with git diff before committing them.

# Every run starts from the same environment, whoever calls it (ctest, a shell with its own
# locale, time zone, TERM and tmux settings): the script runs again under env -i with only
# what the programs and tmux need. HOME is set by e2e_init, inside the run's folder; TERM is
# what e2e_start gives each program; with HOME there, no dotfile of the caller's (a .tmux.conf,
# say) reaches a run. E2E_UPDATE_GOLDEN and VT_SOAK_SEED are the harness's own settings and pass
# through.
if [ -z "${E2E_CLEAN_ENV:-}" ]; then
    exec env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin LANG=C.UTF-8 TZ=UTC \
        E2E_CLEAN_ENV=1 ${E2E_UPDATE_GOLDEN:+"E2E_UPDATE_GOLDEN=$E2E_UPDATE_GOLDEN"} \
        ${VT_SOAK_SEED:+"VT_SOAK_SEED=$VT_SOAK_SEED"} bash "$0" "$@"
fi
unset E2E_CLEAN_ENV

E2E_BUILD=""
E2E_SOCKET="vt-e2e-$$"
E2E_FOLDERS=""
E2E_AT_EXIT=""
E2E_GOLDEN_DIR="$(cd "$(dirname "$0")" && pwd)/golden/$(basename "$0" .sh)"
E2E_GOLDEN_DIR=${E2E_GOLDEN_DIR%_test}
# 06-26-2027 12:00:00 UTC, in seconds since the epoch: the moment e2e_noon starts a clock at.
E2E_NOON=1814011200

# No configuration file: the server is the same on every machine.
e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# Everything a run makes (its folders, the status files, the tmux server's socket, HOME, the
# trace) is inside one folder, removed at the end: a folder made in a command substitution's
# subshell is removed with it too.
E2E_ROOT=""

e2e_at_exit() { E2E_AT_EXIT="$E2E_AT_EXIT$1;"; }

e2e_cleanup() {
    local status=$?
    # A second signal while cleaning up must not cut it short: the traps go first.
    trap '' TERM INT
    trap - EXIT
    { set +x; } 2>/dev/null
    eval "$E2E_AT_EXIT"
    e2e_tmux kill-server 2>/dev/null
    for d in $E2E_FOLDERS; do rm -rf "$d"; done
    if [ "$status" != 0 ] && [ "$status" != 77 ] && [ -s "$E2E_ROOT/trace" ]; then
        # The script's own steps and every tmux command; the rest of lib.sh's lines left out.
        echo "---- trace of $(basename "$0"), exit status $status ----"
        awk '!/^\++ lib\.sh:[0-9]+: / || /^\++ lib\.sh:[0-9]+: tmux /' "$E2E_ROOT/trace"
    fi
    [ -n "$E2E_ROOT" ] && rm -rf "$E2E_ROOT"
    return "$status"
}

e2e_init() {
    command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
    [ -d "${1:-}" ] || { echo "usage: $0 BUILD_DIR"; exit 2; }
    E2E_BUILD=$(cd "$1" && pwd)
    E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/vt-e2e-XXXXXX") || { echo "no temporary folder"; exit 1; }
    export TMUX_TMPDIR="$E2E_ROOT"
    export HOME="$E2E_ROOT/home"
    E2E_STATUS="$E2E_ROOT/status"
    mkdir "$E2E_STATUS" "$HOME"
    trap e2e_cleanup EXIT
    # Ended by a signal (Ctrl-C, kill), the script still cleans up and shows its trace.
    trap 'exit 143' TERM
    trap 'exit 130' INT
    exec {E2E_TRACE_FD}>"$E2E_ROOT/trace"
    BASH_XTRACEFD=$E2E_TRACE_FD
    PS4='+ ${BASH_SOURCE[0]##*/}:${LINENO}: '
    set -x
}

# Runs a command with the trace off: a poll of 50 ms steps would bury the script's own.
e2e_untraced() {
    case $- in
        *x*) { set +x; } 2>/dev/null ;;
        *) "$@"; return ;;
    esac
    local status=0
    "$@" || status=$?
    set -x
    return "$status"
}

# A UDP port no socket holds, below the kernel's ephemeral range (a port inside it can be
# taken by any connection's own end meanwhile). Bash's RANDOM, not awk's srand(): that seeds
# with the second, so two tests started in the same second picked the same port.
e2e_udp_port() {
    local low p
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
    [ "$low" -gt 12000 ] 2>/dev/null || low=32768
    p=$(( 10000 + RANDOM % (low - 10000) ))
    while ss -Huan "sport = :$p" 2>/dev/null | grep -q .; do
        p=$(( p + 1 < low ? p + 1 : 10000 ))
    done
    echo "$p"
}

# Polls of 50 ms in SECONDS, which may have a fraction (0.2).
e2e_tries() { awk -v s="$1" 'BEGIN { t = int(s * 20); print (t < 1 ? 1 : t) }'; }

e2e_fail() {
    echo "FAIL: $*"
    exit 1
}

e2e_folder() {
    local d
    d=$(mktemp -d "$E2E_ROOT/folder-XXXXXX") || e2e_fail "no temporary folder"
    echo "$d"
}

e2e_contest() {
    local d=$1 band="$1/$3.BND"
    printf '"%s"\r\n' "$2" >"$d/ClubName.DAT"
    printf '"%s.BND"\r\n' "$3" >"$d/PresBand.DAT"
    printf '%s\r\n' "$4" >"$d/StarTime.DAT"
    shift 4
    : >"$band"
    while [ $# -ge 3 ]; do
        printf '%-8s%-9s%s' "$1" "$2" "$3" >>"$band"
        shift 3
    done
}

e2e_listing() {
    printf '\r\n Volume\r\n Directory of  %s\r\n\r\n 1 File(s)\r\n' "$1" >"$1/DIR-FILE"
}

e2e_noon() { echo "VT_CLOCK_OFFSET=$((E2E_NOON - $(date +%s)))"; }

e2e_start() {
    local name=$1 folder=$2 program=$3
    shift 3
    case "$program" in
        /*) ;;
        *) program="$E2E_BUILD/$program" ;;
    esac
    [ -x "$program" ] || e2e_fail "no program $program"
    # A shell waits for the program and keeps its exit status in a file: tmux alone has been
    # seen to leave an ended program unreaped for seconds.
    local status_file="$E2E_STATUS/$name"
    rm -f "$status_file"
    printf '%s\n' "$program" >"$E2E_STATUS/$name.program"
    local cmd="cd $(printf %q "$folder") && env TERM=tmux-256color"
    local v
    for v in "$@"; do cmd="$cmd $(printf %q "$v")"; done
    cmd="$cmd $(printf %q "$program"); echo \$? > $(printf %q "$status_file")"
    e2e_tmux new-session -d -s "$name" -x 80 -y 25 "$cmd" || e2e_fail "tmux did not start"
    e2e_tmux set-option -t "$name" remain-on-exit on >/dev/null
    e2e_tmux set-option -t "$name" window-size manual >/dev/null 2>&1
    e2e_tmux resize-window -t "$name" -x 80 -y 25 >/dev/null 2>&1
}

# Keeps the tmux server of the command given (e2e_tmux, or a script's own) running with a
# session of its own. Scripts that start and end sessions from parallel jobs need it: a server
# whose last session ends exits, and a session started at that moment, or two first sessions
# started at once, fail with "server exited unexpectedly".
e2e_hold_server() {
    "$@" new-session -d -s e2e-hold -x 80 -y 25 "exec sleep 86400" ||
        e2e_fail "tmux did not start"
}

e2e_keys() {
    local name=$1
    shift
    e2e_tmux send-keys -t "$name" "$@"
}

e2e_type() { e2e_tmux send-keys -t "$1" -l -- "$2"; }

e2e_screen() { e2e_tmux capture-pane -p -t "$1"; }

e2e_row() { e2e_screen "$1" | sed -n "${2}p"; }

e2e_wait() { e2e_untraced _e2e_wait "$@"; }
_e2e_wait() {
    local name=$1 text=$2 tries=$(e2e_tries "${3:-10}")
    while [ "$tries" -gt 0 ]; do
        e2e_screen "$name" | grep -qF -- "$text" && return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "timed out waiting for: $text"
    e2e_screen "$name"
    return 1
}

e2e_wait_gone() { e2e_untraced _e2e_wait_gone "$@"; }
_e2e_wait_gone() {
    local name=$1 text=$2 tries=$(e2e_tries "${3:-10}")
    while [ "$tries" -gt 0 ]; do
        e2e_screen "$name" | grep -qF -- "$text" || return 0
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "still on screen: $text"
    e2e_screen "$name"
    return 1
}

e2e_expect_row() {
    local row
    row=$(e2e_row "$1" "$2")
    case "$row" in
        *"$3"*) return 0 ;;
    esac
    echo "row $2 is: $row"
    echo "expected:  $3"
    e2e_screen "$1"
    return 1
}

# What runs on by itself, masked: the seconds of every clock (HH:MM:ss, a change of colour
# before the seconds allowed: a contact's time is drawn over the running clock's), and on the
# rate row (14, with " Sec ") the seconds since the last contact and the average interval.
# The run's own folder names (mktemp's six characters) too, where a screen shows a path.
# Reads a capture (text, or with its colours as {P}) on standard input.
e2e_mask() {
    sed -E -e 's/([0-9]{2}:[0-9]{2}(\{[0-9;:]*\})*):[0-9]{2}/\1:ss/g' \
        -e 's/(vt-e2e-|folder-)[A-Za-z0-9]{6}/\1XXXXXX/g' \
        -e '14{/ Sec /{s/([0-9]):[0-9]{2} /\1:ss /;s/[ 0-9,]{6}( Sec )/######\1/}}'
}

# The screen as a golden file holds it, from one capture with its colours: the colours ({P})
# and, with the escape sequences left out and the blanks at the ends of the lines trimmed, the
# text as capture-pane -p gives it. One capture for both: a flashing text is in both or in
# neither. Writes FILE.txt and FILE.sgr.
e2e_capture() {
    e2e_tmux capture-pane -p -e -t "$1" | sed -E 's/\x1b\[([0-9;:]*)m/{\1}/g' | e2e_mask >"$2.sgr"
    sed -E -e 's/\{[0-9;:]*\}//g' -e 's/ +$//' "$2.sgr" >"$2.txt"
}

# A capture's colours as they show, for comparing two captures: a blank (a space) shows no
# foreground, nor bold, dim, italic or blink, so those of a blank are not compared (as the
# colour check does not compare them); a reversed blank shows its foreground and keeps it.
# The terminal may have erased a run of blanks or had them written: it holds different
# foregrounds for the same screen. Reads a FILE.sgr; writes each cell's colours as {FG,BG,ATTRS}
# where they change.
e2e_visible() {
    awk '
    BEGIN { fg = 39; bg = 49; for (i = 128; i < 192; i++) cont[sprintf("%c", i)] = 1 }
    function apply(p,   n, a, i, v) {
        n = split(p == "" ? "0" : p, a, ";")
        for (i = 1; i <= n; i++) {
            v = a[i] + 0
            if (v == 0) { fg = 39; bg = 49; split("", at) }
            else if (v == 38 || v == 48) {
                # 38;5;N or 38;2;R;G;B: the colour is the whole group
                c = v; k = (a[i + 1] + 0 == 2) ? 4 : 2
                while (k-- > 0 && i < n) c = c ":" a[++i]
                if (v == 38) fg = c; else bg = c
            }
            else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) fg = v
            else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) bg = v
            else if (v == 22) { delete at[1]; delete at[2] }
            else if (v >= 23 && v <= 29) delete at[v - 20]
            else if (v >= 1 && v <= 9) at[v] = 1
        }
    }
    function attrs(blank,   s, i) {
        s = ""
        for (i = 1; i <= 9; i++)
            if ((i in at) && !(blank && (i == 1 || i == 2 || i == 3 || i == 5))) s = s i
        return s
    }
    {
        # The cells first, each with its colours; the blanks that end a line are left out
        # (tmux trims them, erased or written, whatever their background).
        line = $0; m = 0; last = 0
        while (line != "") {
            if (match(line, /^\{[0-9;:]*\}/)) {
                apply(substr(line, 2, RLENGTH - 2)); line = substr(line, RLENGTH + 1); continue
            }
            n = 1
            while (n < length(line) && (substr(line, n + 1, 1) in cont)) n++
            cells[++m] = substr(line, 1, n); line = substr(line, n + 1)
            blanks[m] = (cells[m] == " " || cells[m] == "\302\240") && !(7 in at)
            fgs[m] = fg; bgs[m] = bg; ats[m] = attrs(blanks[m]); vises[m] = attrs(1)
            if (!(cells[m] == " " || cells[m] == "\302\240")) last = m
        }
        out = ""
        for (j = 1; j <= last; j++) {
            if (blanks[j]) {
                # Shown in the colours before it, when its background and lines are theirs.
                if (shown != "" && shown_bg == bgs[j] && shown_vis == ats[j]) { out = out cells[j]; continue }
                key_fg = shown == "" ? 39 : shown_fg
            } else {
                key_fg = fgs[j]
            }
            key = "{" key_fg "," bgs[j] "," ats[j] "}"
            if (key != shown) {
                out = out key; shown = key; shown_fg = key_fg; shown_bg = bgs[j]; shown_vis = vises[j]
            }
            out = out cells[j]
        }
        print out
    }' "$1"
}

e2e_expect_screen() { e2e_untraced _e2e_expect_screen "$@"; }
_e2e_expect_screen() {
    local name=$1 golden="$E2E_GOLDEN_DIR/$2" showing=${3:-} tries=50 screen="$E2E_ROOT/screen"
    if [ "${E2E_UPDATE_GOLDEN:-}" = 1 ]; then
        # Written once two captures a moment apart agree (the screen is drawn whole) and show
        # SHOWING, if given (the phase of a flashing screen that is kept).
        mkdir -p "$E2E_GOLDEN_DIR"
        e2e_capture "$name" "$screen.last"
        while [ "$tries" -gt 0 ]; do
            sleep 0.1
            e2e_capture "$name" "$screen"
            if cmp -s "$screen.sgr" "$screen.last.sgr" && grep -qF -- "$showing" "$screen.txt"; then
                cp "$screen.txt" "$golden.txt" && cp "$screen.sgr" "$golden.sgr"
                echo "wrote $golden.txt and .sgr"
                return 0
            fi
            mv "$screen.sgr" "$screen.last.sgr"
            tries=$((tries - 1))
        done
        echo "$name did not settle${showing:+ showing \"$showing\"}: no golden $2 written"
        return 1
    fi
    [ -f "$golden.txt" ] && [ -f "$golden.sgr" ] ||
        { echo "no golden screen $golden.txt/.sgr (E2E_UPDATE_GOLDEN=1 writes it)"; return 1; }
    while :; do
        e2e_capture "$name" "$screen"
        cmp -s "$golden.txt" "$screen.txt" && e2e_visible "$golden.sgr" >"$screen.golden.vis" &&
            e2e_visible "$screen.sgr" >"$screen.vis" && cmp -s "$screen.golden.vis" "$screen.vis" &&
            return 0
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || break
        sleep 0.1
    done
    echo "$name is not golden/${E2E_GOLDEN_DIR##*/}/$2 (- golden, + screen):"
    if ! cmp -s "$golden.txt" "$screen.txt"; then
        diff -u "$golden.txt" "$screen.txt" | tail -n +3
    else
        echo "the text is the same; the colours differ ({FG,BG,ATTRS} where they change):"
        diff -u "$screen.golden.vis" "$screen.vis" | tail -n +3
    fi
    echo "(E2E_UPDATE_GOLDEN=1 writes the golden files from the screens; review them with git diff)"
    return 1
}

e2e_exit_status() { e2e_untraced _e2e_exit_status "$@"; }
_e2e_exit_status() {
    local name=$1 tries=$(e2e_tries "${2:-10}")
    while [ "$tries" -gt 0 ]; do
        if [ -s "$E2E_STATUS/$name" ]; then
            cat "$E2E_STATUS/$name"
            return 0
        fi
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "still running"
    return 1
}

e2e_program_pid() { e2e_untraced _e2e_program_pid "$@"; }
_e2e_program_pid() {
    local name=$1 tries=$(e2e_tries "${2:-10}") program shell pid
    program=$(cat "$E2E_STATUS/$name.program") || return 1
    shell=$(e2e_tmux display-message -p -t "$name" '#{pane_pid}') || return 1
    # The pane runs a shell that waits for the program: the program is its child once env has
    # started it (the child's executable is the program's).
    while [ "$tries" -gt 0 ]; do
        for pid in $(ps -o pid= --ppid "$shell" 2>/dev/null); do
            if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$program")" ]; then
                echo "$pid"
                return 0
            fi
        done
        sleep 0.05
        tries=$((tries - 1))
    done
    echo "no process of $program under the pane of $name" >&2
    return 1
}

e2e_resumed() {
    e2e_wait "$1" "PRINTER connected" || return 1
    e2e_keys "$1" Enter
    e2e_wait "$1" "clocks time correct" || return 1
    e2e_keys "$1" Enter
    e2e_wait "$1" "F1=Help" || return 1
}

# Starts PROGRAM as session NAME in FOLDER, whose contest e2e_contest set up, with no sound, no
# printer and the settings given, and answers the start-up questions up to the main screen.
e2e_start_resumed() {
    local name=$1 folder=$2 program=$3
    shift 3
    e2e_listing "$folder"
    e2e_start "$name" "$folder" "$program" VT_SOUND=off VT_PRINTER=none "$@"
    e2e_resumed "$name"
}

e2e_kill() { e2e_tmux kill-session -t "$1" 2>/dev/null; }
