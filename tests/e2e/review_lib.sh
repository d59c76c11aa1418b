# SPDX-License-Identifier: GPL-3.0-or-later
# The contest the review tests look back on: twelve contacts QQ1 .. QQ12 on 20-CW at 10:01 ..
# 10:12, started at 01:00, resumed at noon. Source it after lib.sh; review_start NAME PROGRAM
# leaves PROGRAM at its main screen in a new folder, $dir.
review_contest() {
    local i records=()
    for i in $(seq 1 12); do records+=("QQ$i" 5A-ON "$(printf '10:%02d' "$i")"); done
    e2e_contest "$1" "Review Club" 20-CW 3600 "${records[@]}"
    e2e_listing "$1"
}

review_start() {
    dir=$(e2e_folder)
    review_contest "$dir"
    e2e_start "$1" "$dir" "$2" VT_SOUND=off VT_PRINTER=none "$(e2e_noon)"
    e2e_resumed "$1"
}
