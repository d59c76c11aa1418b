#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the terminal emulator pays while the logger idles at the call-sign prompt: the CPU share
# of xterm (on a virtual X server, Xvfb) and of a tmux server, each against the same emulator
# showing `cat` (which writes nothing), over SECONDS. Figures only.
#
#   bench/emulator_cpu.sh [BUILD [SECONDS [PROGRAM...]]]
#
# PROGRAMs default to BUILD/VT-COLOR; give more to compare builds side by side. Needs xterm,
# Xvfb, tmux and python3 (which types the two answers that lead to the prompt inside xterm); not
# part of make bench, as it needs those and about four minutes.
set -u
build=${1:-build}
seconds=${2:-30}
shift $(($# > 2 ? 2 : $#))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$build/VT-COLOR")
for tool in xterm Xvfb tmux python3; do
    command -v "$tool" >/dev/null || { echo "emulator_cpu: $tool is not installed"; exit 1; }
done

work=$(mktemp -d /tmp/vt-emulator-cpu.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    tmux -L "vt-cpu-$$" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A contest of three contacts, resumed at its call-sign prompt after two ENTERs.
folder() {
    local d=$work/folder-$1
    mkdir -p "$d"
    printf '"Bench Radio Club"\r\n' >"$d/ClubName.DAT"
    printf '"40-SSB.BND"\r\n' >"$d/PresBand.DAT"
    printf '3600\r\n' >"$d/StarTime.DAT"
    printf 'QQ1       5A-ON    12:00QQ2       5A-ON    12:00QQ3       5A-ON    12:00' \
        >"$d/40-SSB.BND"
    echo "$d"
}

# Runs PROGRAM on a pseudo-terminal of its own, copying its output to this terminal, and types
# the two answers; a key typed here goes on to it.
cat >"$work/feed.py" <<'EOF'
import os, pty, select, struct, fcntl, sys, termios, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
start, sent = time.time(), 0
while True:
    r, _, _ = select.select([fd], [], [], 0.2)
    if r:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        os.write(1, data)
    if sent < 2 and time.time() - start > 1.5 * (sent + 1):
        os.write(fd, b"\r")
        sent += 1
EOF

# The time the process has run, in nanoseconds (both emulators are single-threaded); finer
# than the clock ticks of /proc/PID/stat, which an idle emulator hardly uses.
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat" 2>/dev/null || echo 0; }
share() {  # PID: the CPU share over the measuring time, in percent of one core
    local t0 t1
    t0=$(cpu_ns "$1")
    sleep "$seconds"
    t1=$(cpu_ns "$1")
    awk -v d=$((t1 - t0)) -v s="$seconds" 'BEGIN { printf "%.4f %%", d / 1e9 / s * 100 }'
}

display=:$((50 + $$ % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1

xterm_share() {  # LABEL COMMAND...
    local label=$1 pid
    shift
    DISPLAY=$display LANG=C.UTF-8 xterm -u8 -geometry 80x25 -e "$@" 2>/dev/null &
    pid=$!
    pids+=("$pid")
    sleep 6  # started, answered, at the prompt
    printf '%-44s %s\n' "xterm: $label" "$(share "$pid")"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

tmux_share() {  # LABEL FOLDER COMMAND
    local label=$1 sock=vt-cpu-$$ pid
    tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 "cd $2 && $3"
    pid=$(tmux -L "$sock" display-message -p '#{pid}')
    if [ "$3" != cat ]; then
        sleep 1.5
        tmux -L "$sock" send-keys Enter
        sleep 1.5
        tmux -L "$sock" send-keys Enter
    fi
    sleep 3
    printf '%-44s %s\n' "tmux server: $label" "$(share "$pid")"
    tmux -L "$sock" kill-server
}

echo "CPU of the terminal emulator over $seconds s, percent of one core"
xterm_share "cat" cat
for p in "${programs[@]}"; do
    p=$(cd "$(dirname "$p")" && pwd)/$(basename "$p")
    d=$(folder "x$RANDOM")
    xterm_share "$p" env -C "$d" TERM=xterm VT_SOUND=off VT_PRINTER=none LANG=C.UTF-8 \
        python3 "$work/feed.py" "$p"
done
tmux_share "cat" "$work" cat
for p in "${programs[@]}"; do
    p=$(cd "$(dirname "$p")" && pwd)/$(basename "$p")
    d=$(folder "t$RANDOM")
    tmux_share "$p" "$d" "env VT_SOUND=off VT_PRINTER=none LANG=C.UTF-8 $p"
done
