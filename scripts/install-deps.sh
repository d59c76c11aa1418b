#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a purpose needs, only those that are missing:
#   build    what `make run` needs: a compiler, CMake, make and ncurses (and the HTTP library
#            vt-club's scoreboard is built with, found by pkg-config, with its OpenSSL)
#   test     what `make test` adds: the test and benchmark libraries, tmux, Syncthing, clang
#            with its sanitizer and libFuzzer runtimes (libclang-rt-dev is only recommended by
#            clang, so never installed with it here), clang-format and clang-tidy, and the real
#            peers the end-to-end runs use (Chromium, driven by python3, Hamlib's dummy radio,
#            a CUPS scheduler)
#   package  what `make package` and its test add
# Needs only sh and apt-get, so it also sets up a minimal system that has no make yet.
set -e
build="g++ cmake make libncurses-dev libcpp-httplib-dev pkg-config libssl-dev"
test="libgtest-dev libgmock-dev libbenchmark-dev tmux syncthing clang libclang-rt-dev clang-format
      clang-tidy chromium python3 libhamlib-utils cups cups-bsd iproute2"
package="dpkg-dev file lintian desktop-file-utils man-db"

want=""
for purpose in "${@:-build}"; do
    case "$purpose" in
    build) want="$want $build" ;;
    test) want="$want $build $test" ;;
    package) want="$want $build $package" ;;
    *) echo "usage: $0 [build|test|package]..." >&2; exit 2 ;;
    esac
done

need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in $want; do
    case " $need " in *" $p "*) continue ;; esac
    have "$p" || need="$need $p"
done
# The work sheet through a real print spooler: a scheduler of the test's own, `lp`, and the
# pass-through filter its queue uses.
for p in cups-daemon cups-client cups-core-drivers; do
    have "$p" || need="$need $p"
done
[ -z "$need" ] && exit 0
echo "installing:$need"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $need
