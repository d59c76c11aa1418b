// SPDX-License-Identifier: GPL-3.0-or-later
// What the main screen shows of the club beyond its totals: the replicas' troubles on row 25,
// and the totals kept up to date while the call prompt waits.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/format.h"
#include "logger/logger.h"

namespace vt {

namespace {

// How often an idle call prompt looks at the replicas: a look is a few stat calls a station,
// and a club of thousands of stations is looked at less often, so that the looks never take
// more than a two-hundredth of the time.
constexpr double club_watch_seconds = 2;
constexpr double club_watch_share = 200;

}  // namespace

void Logger::draw_club_note() {
    if (!club_) return;
    std::string note;
    if (const auto& own = club_->own_conflicts(); !own.empty()) {
        // Two laptops wrote this station: the operator must not go on logging unaware.
        note = " Sync conflict of " + conflict_copy_of(own.front()).value_or(own.front()) +
               " here: see vt-club status " + club_->folder() + " ";
    } else if (const auto big = club_->too_large(); !big.empty()) {
        note = " " + big.front() + " is too large for a band file: not read, not counted";
        if (big.size() > 1) note += " (+" + std::to_string(big.size() - 1) + " more)";
        note += " ";
    }
    if (note.empty()) return;
    p_.screen.set_window(24, 25);
    alert_bar(v_.bright);
    put(25, 1, fit(note, 80));
    colors(v_.bright, v_.background);
    p_.screen.set_window(8, 24);
}

void Logger::watch_club() {
    const double now = p_.clock.timer();
    if (club_checked_ >= 0 && std::fabs(now - club_checked_) < club_watch_interval_) return;
    club_checked_ = now;
    const bool had_note = !club_->own_conflicts().empty() || !club_->too_large().empty();
    const auto began = std::chrono::steady_clock::now();
    const bool changed = club_->refresh();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    club_watch_interval_ = std::max(club_watch_seconds, took.count() * club_watch_share);
    if (!changed) return;
    draw_other_bands();
    if (had_note) draw_key_line();
    draw_club_note();
    if (log_.records() > 0 && state_.rate_display_on) refresh_rate_display();
    colors(v_.bright, v_.background);
}

}  // namespace vt
