#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a club's laptop gets it: its fields and contents, the programs run
# from it unpacked into a temporary root, its manual pages rendered, lintian, and the
# launcher's choice of folder and terminal. Nothing is installed on this machine.
# Usage: package-test.sh BUILD_DIR (the folder `make package` built the .deb in).
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR}
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
package=fieldday-logger
deb=$(ls "$build/${package}_${version}_"*.deb 2>/dev/null | head -1)
passed=0 failed=0

pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
check() { # check WHAT COMMAND...: passes when COMMAND succeeds
    local what=$1
    shift
    if "$@"; then pass; else fail "$what"; fi
}

[ -n "$version" ] || { echo "no VERSION in $src/CMakeLists.txt"; exit 1; }
[ -f "$deb" ] || { echo "no ${package}_${version}_*.deb in $build: run make package"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vt-package-XXXXXX") || exit 1
tmux_socket=""
cleanup() {
    [ -n "$tmux_socket" ] && tmux -L "$tmux_socket" kill-server 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

programs="VT-COLOR VT-MONO SORT-VT vt-export vt-club vt-logger"

# --- The control fields: the project's version, the dependencies found from the binaries.
field() { dpkg-deb -f "$deb" "$1"; }
check "Package is $package" [ "$(field Package)" = "$package" ]
check "Version $(field Version) is the project's $version" [ "$(field Version)" = "$version" ]
depends=$(field Depends)
# The terminal is drawn from terminfo alone (libtinfo6, not the curses library); the board
# serves over cpp-httplib.
for lib in libtinfo6 libcpp-httplib0.11 libstdc++6 libc6; do
    check "Depends names $lib: $depends" grep -q "\b$lib\b" <<<"$depends"
done
check "Recommends: $(field Recommends)" [ "$(field Recommends)" = "syncthing, cups-bsd" ]
check "Suggests: $(field Suggests)" [ "$(field Suggests)" = "chrony, libhamlib-utils" ]

# --- The contents: every file where Debian keeps it, owned by root, and nothing else.
dpkg-deb -c "$deb" >"$tmp/contents"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$tmp/contents" | sort >"$tmp/files"
{
    for p in $programs; do echo "usr/bin/$p"; done
    for p in $programs; do echo "usr/share/man/man1/$p.1.gz"; done
    for d in Vantrel.DOC README.md.gz changelog.gz copyright; do
        echo "usr/share/doc/$package/$d"
    done
    echo "usr/share/applications/$package.desktop"
} | sort >"$tmp/expected"
check "the package holds exactly the expected files:
$(diff "$tmp/expected" "$tmp/files")" cmp -s "$tmp/expected" "$tmp/files"
check "every entry is root/root" [ -z "$(awk '$2 != "root/root"' "$tmp/contents")" ]
check "no directory but 0755" [ -z "$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$tmp/contents")" ]

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
check "the binaries are stripped" \
    [ -z "$(file "$root"/usr/bin/[VSv]* | grep ELF | grep -v ', stripped')" ]

# --- Every program answers --version with the package's version and --help with a usage,
# without a terminal.
for p in $programs; do
    out=$("$root/usr/bin/$p" --version </dev/null 2>&1)
    check "$p --version printed \"$out\"" [ "$out" = "$p $version" ]
    out=$("$root/usr/bin/$p" --help </dev/null 2>&1)
    status=$?
    check "$p --help ended with status $status" [ "$status" = 0 ]
    check "$p --help printed no usage: $out" grep -q "^Usage: $p" <<<"$out"
done

# --- Manual pages: each renders without a warning, names its program, carries the version;
# man finds each by name in the unpacked tree.
export LC_ALL=C.UTF-8 MANWIDTH=80
for p in $programs; do
    page="$root/usr/share/man/man1/$p.1.gz"
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    check "man page of $p warns: $warnings" [ -z "$warnings" ]
    th=$(zcat "$page" | grep -m1 '^\.TH')
    check "$p's .TH line carries the version: $th" grep -q "\"$package $version\"" <<<"$th"
    name_line=$(zcat "$page" | sed -n '/^\.SH NAME/{n;p;q}')
    check "$p's NAME line names it: $name_line" grep -q "\(^\|, \)$p\b" <<<"$name_line"
    found=$(man -M "$root/usr/share/man" -w "$p" 2>/dev/null)
    check "man -w $p finds it in the package: $found" \
        [ "$(readlink -f "$found")" = "$(readlink -f "$page")" ]
done
for section in KEYS "COMMAND WORDS" ENVIRONMENT FILES "EXIT STATUS"; do
    check "VT-COLOR's page has $section" \
        grep -q "^$section" <<<"$(man -l "$root/usr/share/man/man1/VT-COLOR.1.gz" 2>/dev/null)"
done

# --- The documents.
doc="$root/usr/share/doc/$package"
check "the changelog's newest entry is $version" \
    grep -q "^$package ($version) " <<<"$(zcat "$doc/changelog.gz" | head -1)"
check "the guide is the one of the sources" cmp -s "$doc/Vantrel.DOC" "$src/docs/Vantrel.DOC"
check "the README is the one of the sources" cmp -s <(zcat "$doc/README.md.gz") "$src/README.md"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$root/usr/share/applications/$package.desktop" 2>&1)
    check "desktop-file-validate: $out" [ -z "$out" ]
fi

# --- lintian: no error (warnings and notes are printed).
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' >"$tmp/lintian"
    status=${PIPESTATUS[0]}
    cat "$tmp/lintian"
    check "lintian found errors" [ "$status" = 0 ]
else
    fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

# --- The launcher: the folder given or ~/FieldDay, made when missing; a terminal window of
# 80 x 25 opened from the desktop, the current terminal used from a shell. A fake
# x-terminal-emulator records how it was called and runs the command; a fake VT-COLOR beside
# the launcher says in which folder it started.
bin="$tmp/bin"
mkdir -p "$bin" "$tmp/home" "$tmp/terminals"
cp "$root/usr/bin/vt-logger" "$bin/"
cat >"$bin/VT-COLOR" <<EOF
#!/bin/sh
pwd >"$tmp/started-in"
[ -t 0 ] && echo terminal >>"$tmp/started-in"
exit 0
EOF
# A terminal program: records its name and arguments, runs the command after -e, -x or --.
cat >"$tmp/fake-terminal" <<EOF
#!/bin/sh
{ basename "\$0"; printf '%s\n' "\$@"; } >"$tmp/terminal-args"
while [ \$# -gt 0 ]; do
    case "\$1" in -e | -x | --) shift; break ;; esac
    shift
done
exec "\$@" </dev/null
EOF
chmod +x "$bin/VT-COLOR" "$tmp/fake-terminal"
ln -s "$tmp/fake-terminal" "$bin/gnome-terminal"
# x-terminal-emulator is the desktop's choice: a link to the real terminal program.
use_terminal() {
    cp "$tmp/fake-terminal" "$tmp/terminals/$1"
    ln -sf "$tmp/terminals/$1" "$bin/x-terminal-emulator"
}
launch() { # launch ARGS...: vt-logger from the desktop's menu, with no terminal
    rm -f "$tmp/started-in" "$tmp/terminal-args"
    env -i PATH="$bin:/usr/bin:/bin" HOME="$tmp/home" DISPLAY=:7 \
        "$bin/vt-logger" "$@" </dev/null >"$tmp/launch-out" 2>&1
}
started_in() { head -1 "$tmp/started-in" 2>/dev/null; }

use_terminal some-terminal
launch
status=$?
check "vt-logger with no folder ended with $status: $(cat "$tmp/launch-out")" [ "$status" = 0 ]
check "vt-logger made and used ~/FieldDay: $(started_in)" \
    [ "$(started_in)" = "$tmp/home/FieldDay" ]
mkdir -p "$tmp/home/FieldDay/STN1"
launch "$tmp/Field Day 2027/40m"
status=$?
check "vt-logger FOLDER ended with $status: $(cat "$tmp/launch-out")" [ "$status" = 0 ]
check "vt-logger made and used the folder given, blanks and all: $(started_in)" \
    [ "$(started_in)" = "$tmp/Field Day 2027/40m" ]

# The window's size on each terminal's own command line; another terminal gets the title and
# -e only, as every x-terminal-emulator takes them. Debian's gnome-terminal.wrapper takes no
# size, so gnome-terminal itself is called.
while read -r terminal called size; do
    use_terminal "$terminal"
    launch
    args=$(tr '\n' ' ' <"$tmp/terminal-args" 2>/dev/null)
    check "$terminal: $called was to be called, with $size: $args" \
        grep -q "^$called .*$size" <<<"$args"
    check "$terminal: the logger started in ~/FieldDay" [ "$(started_in)" = "$tmp/home/FieldDay" ]
done <<'TERMINALS'
xterm                   x-terminal-emulator  -geometry 80x25 -T Field Day logger -e
gnome-terminal.wrapper  gnome-terminal       --geometry=80x25 --
konsole                 x-terminal-emulator  -p TerminalColumns=80 -p TerminalRows=25 -e
some-terminal           x-terminal-emulator  -T Field Day logger -e
TERMINALS

touch "$tmp/a-file"
launch "$tmp/a-file/contest"
status=$?
check "a folder that cannot be made: status $status" [ "$status" = 1 ]
check "a folder that cannot be made is said: $(cat "$tmp/launch-out")" \
    grep -q "cannot make the contest folder" "$tmp/launch-out"
check "no terminal was opened for it" [ ! -e "$tmp/terminal-args" ]

rm -f "$tmp/started-in" "$tmp/terminal-args"
env -i PATH="$bin:/usr/bin:/bin" HOME="$tmp/home" DISPLAY=:7 \
    script -qec "$bin/vt-logger" /dev/null </dev/null >"$tmp/launch-out" 2>&1
check "from a shell it runs in that terminal: $(tr '\n' ' ' <"$tmp/started-in" 2>/dev/null)" \
    [ "$(tail -1 "$tmp/started-in" 2>/dev/null)" = terminal ]
check "from a shell no window is opened" [ ! -e "$tmp/terminal-args" ]

launch one two
status=$?
check "two folders are a wrong command: status $status" [ "$status" = 2 ]
mkdir -p "$tmp/nowhere"
env -i PATH="$bin:/usr/bin:/bin" HOME="$tmp/nowhere" "$bin/vt-logger" </dev/null >/dev/null 2>&1
status=$?
check "no terminal and no desktop is an error: status $status" [ "$status" = 1 ]
check "a launcher that cannot start the logger makes no folder" [ ! -e "$tmp/nowhere/FieldDay" ]

# --- The logger from the package finds its operator's guide in the package's documents:
# DOC in an empty contest folder shows it.
if command -v tmux >/dev/null; then
    . "$src/tests/e2e/lib.sh"
    E2E_SOCKET="vt-package-$$"
    tmux_socket=$E2E_SOCKET
    E2E_STATUS="$tmp"
    contest="$tmp/contest"
    mkdir -p "$contest"
    e2e_start log "$contest" "$root/usr/bin/VT-COLOR" VT_SOUND=off VT_PRINTER=none PAGER=more
    ok=0
    e2e_wait log "Enter your Clubs Name for the log." >"$tmp/screen" &&
        e2e_type log "Package Test Club" && e2e_keys log Enter &&
        e2e_wait log "Enter Band & Mode for current operation:" >"$tmp/screen" &&
        e2e_type log "20cw" && e2e_keys log Enter &&
        e2e_wait log "F1=Help  F2=Log" >"$tmp/screen" &&
        e2e_type log "DOC" && e2e_keys log Enter &&
        e2e_wait log "OPERATOR'S GUIDE" >"$tmp/screen" && ok=1
    check "DOC shows the installed guide:
$(cat "$tmp/screen")" [ "$ok" = 1 ]
    e2e_kill log
fi

echo "package test: $passed passed, $failed failed"
[ "$failed" = 0 ]
