// SPDX-License-Identifier: GPL-3.0-or-later
#include "logger/rate_display.h"

#include <cmath>

#include "base/day_projection.h"
#include "base/format.h"
#include "base/timebase.h"
#include "logger/logger.h"
#include "logger/screen_text.h"

namespace vt {

void RateDisplay::start(double now) {
    last_contact_base_ = now;
    minute_mark_time_ = now;
}

void RateDisplay::restart_timer(double now) {
    last_contact_base_ = now;
}

void RateDisplay::advance(double now) {
    double since = now - last_contact_base_;
    // A help screen left open across midnight must not show a negative time.
    if (since < 0) since += seconds_per_day;
    seconds_since_last_ = std::floor(since);
    if (seconds_since_last_ >= 60) {
        // Every whole minute counts, also after a long stay in another screen.
        double whole = std::floor(seconds_since_last_ / 60);
        minutes_since_last_ += whole;
        last_contact_base_ += whole * 60;
        if (last_contact_base_ >= seconds_per_day) last_contact_base_ -= seconds_per_day;
        seconds_since_last_ -= whole * 60;
    }
}

double RateDisplay::seconds_to_next_second(double now) const {
    double since = now - last_contact_base_;
    if (since < 0) since += seconds_per_day;
    return 1.0 - std::fmod(since, 1.0);
}

void RateDisplay::draw(TextScreen& s, const Variant& v, double now, double event_start,
                       int contacts) {
    s.color(v.bright);
    put_text(s, 13, 4, " Last Contact ");
    advance(now);
    put_text(s, 14, 10, two_digits(static_cast<int>(seconds_since_last_)) + " ");
    put_text(s, 14, 4, " " + using_plain(minutes_since_last_, 4) + ":");
    put_text(s, 13, 69, " Average ");
    average_interval =
        (interval_sum_ + seconds_since_last_ + minutes_since_last_ * 60) / interval_count_;
    s.color(v.normal, v.background);
    draw_projection(s, v, now, event_start, contacts);
    s.color(v.bright, v.background);
    put_text(s, 14, 67, using_commas(average_interval, 6));
    put_text(s, 14, 73, " Sec ");
    s.color(v.bright, v.background);
}

void RateDisplay::draw_projection(TextScreen& s, const Variant& v, double now, double event_start,
                                  int contacts) {
    double elapsed = now - event_start;
    if (in_first_hour(elapsed)) return;
    if (projected_total_ < 200)
        s.color(v.alert);
    else if (projected_total_ > 600)
        s.color(v.note);
    else
        s.color(14);
    const auto projected = day_projection(elapsed, contacts);
    if (!projected) return;
    projected_total_ = *projected;
    if (projected_total_ < (club_figures ? 1000000 : 2000)) {
        const std::string text = "  Your current average projects" +
                                 plain_number(std::floor(projected_total_)) + "total contacts.";
        put_text(s, 23, 15, club_figures ? fit(text, 61) : text + "         ");
    }
    double bar = projected_total_ / 12.66;
    if (bar <= 78) {
        int n = static_cast<int>(std::lround(bar));
        put_text(s, 24, 1, std::string(n, char(254)) + std::string(78 - n, ' '));
    }
}

void RateDisplay::note_contact(double now) {
    double since_mark = now - minute_mark_time_;
    if (since_mark < 0) since_mark += seconds_per_day;
    if (since_mark >= 60) {
        ++minute_marks_;
        minute_mark_time_ = now;
    }
    interval(interval_count_) = minutes_since_last_ * 60 + seconds_since_last_;
    interval_sum_ = 0;
    for (int i = 1; i <= interval_count_; ++i) interval_sum_ += interval(i);
    last_contact_base_ = now;
    minutes_since_last_ = 0;
    seconds_since_last_ = 0;
    // The window restarts after 60 minute marks, or early when the table is full.
    if (minute_marks_ < 60 && interval_count_ < 500) {
        ++interval_count_;
    } else {
        minute_marks_ = 0;
        interval_count_ = 1;
        interval_sum_ = 0;
    }
}

void RateDisplay::forget_contact() {
    if (interval_count_ > 1) --interval_count_;
}

int Logger::contacts_on_all_bands() const {
    return log_.records() + state_.other_bands_total + state_.club_contacts;
}

void Logger::refresh_rate_display() {
    state_.rate.club_figures = club_ != nullptr;
    state_.rate.draw(p_.screen, v_, p_.clock.timer(), event_start(), contacts_on_all_bands());
}

}  // namespace vt
