#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the include path (cmake/layers.cmake) cannot stop, over the sources under ROOT:
# - the logger and the sorter see the machine only through the platform interfaces, so they
#   include no system header but the C++ library's (curses and POSIX headers end in .h);
# - no include climbs out of its folder ("../"), which would reach round the include path.
# The build runs it; it ends with a failure and names each such line.
# Usage: scripts/check-includes.sh [ROOT]
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
status=0

system=$(grep -rnsE --include='*.cpp' --include='*.h' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*[./][^>]*>' logger sorter)
if [ -n "$system" ]; then
    echo "$system"
    echo "the logger and the sorter include no system header but the C++ library's:" \
        "the machine is theirs only through platform/" >&2
    status=1
fi

climbing=$(grep -rnsE --include='*.cpp' --include='*.h' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\.?/' \
    base screen keyboard speaker clock printer platform logfiles club logger sorter export tests bench)
if [ -n "$climbing" ]; then
    echo "$climbing"
    echo "an include names a header from its layer's folder (\"layer/name.h\"), never by ../" >&2
    status=1
fi
exit $status
