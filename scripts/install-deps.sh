#!/bin/sh
# Installs the Debian packages the build and the tests need, only when one is missing.
# clang builds the sanitizer and fuzz build; libclang-rt-dev holds its sanitizer and libFuzzer
# runtimes (only recommended by clang, so never installed with it here). clang-format and
# clang-tidy (with run-clang-tidy) serve `make check`.
set -e
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux syncthing clang \
    pkg-config libcpp-httplib-dev libssl-dev \
    libclang-rt-dev \
    clang-format \
    clang-tidy; do
    have "$p" || need="$need $p"
done
# The club board's browser test: a real headless Chromium, driven by python3 over its pipe.
for p in chromium python3; do
    have "$p" || need="$need $p"
done
# What `make package` and its test use.
for p in \
    dpkg-dev \
    file \
    lintian \
    desktop-file-utils \
    man-db \
    ; do
    have "$p" || need="$need $p"
done
[ -z "$need" ] && exit 0
echo "installing:$need"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $need
