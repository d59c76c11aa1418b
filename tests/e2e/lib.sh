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
#   e2e_init BUILD_DIR        checks tmux, sets E2E_BUILD and the private tmux server; cleans
#                             up every session and folder on exit
#   e2e_folder                prints the path of a new empty folder
#   e2e_start NAME FOLDER PROGRAM [VAR=VALUE ...]
#                             starts PROGRAM (a name in the build folder, or a path) in FOLDER
#                             with the variables given (TERM is tmux-256color unless given);
#                             the pane stays after the program ends so its status can be read
#   e2e_keys NAME KEY ...     sends tmux keys
#   e2e_type NAME TEXT        sends TEXT literally
#   e2e_screen NAME           prints the 25 rows as text
#   e2e_row NAME N            prints row N
#   e2e_wait NAME TEXT [SECONDS]       waits until TEXT is on the screen; else prints the
#                                      screen and fails
#   e2e_wait_gone NAME TEXT [SECONDS]  waits until TEXT is no longer on the screen
#   e2e_expect_row NAME N TEXT         fails (printing the screen) unless row N holds TEXT
#   e2e_exit_status NAME [SECONDS]     waits for the program to end and prints its exit status
#   e2e_program_pid NAME [SECONDS]     prints the process id of the program itself (not of the
#                                      shell that waits for it), to signal it
#   e2e_kill NAME             ends the session
#   e2e_fail MESSAGE          prints the message and exits 1
#
# Waiting polls the screen every 50 ms up to the time-out; nothing waits without a bound.

E2E_BUILD=""
E2E_SOCKET="vt-e2e-$$"
E2E_FOLDERS=""

e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# Everything a run makes (its folders, the status files, the tmux server's socket) is inside
# one folder, removed at the end: a folder made in a command substitution's subshell is
# removed with it too.
E2E_ROOT=""

e2e_cleanup() {
    e2e_tmux kill-server 2>/dev/null
    for d in $E2E_FOLDERS; do rm -rf "$d"; done
    [ -n "$E2E_ROOT" ] && rm -rf "$E2E_ROOT"
}

e2e_init() {
    command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
    [ -d "${1:-}" ] || { echo "usage: $0 BUILD_DIR"; exit 2; }
    E2E_BUILD=$(cd "$1" && pwd)
    E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/vt-e2e-XXXXXX") || { echo "no temporary folder"; exit 1; }
    export TMUX_TMPDIR="$E2E_ROOT"
    E2E_STATUS="$E2E_ROOT/status"
    mkdir "$E2E_STATUS"
    trap e2e_cleanup EXIT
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

e2e_keys() {
    local name=$1
    shift
    e2e_tmux send-keys -t "$name" "$@"
}

e2e_type() { e2e_tmux send-keys -t "$1" -l -- "$2"; }

e2e_screen() { e2e_tmux capture-pane -p -t "$1"; }

e2e_row() { e2e_screen "$1" | sed -n "${2}p"; }

e2e_wait() {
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

e2e_wait_gone() {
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

e2e_exit_status() {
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

e2e_program_pid() {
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

e2e_kill() { e2e_tmux kill-session -t "$1" 2>/dev/null; }
