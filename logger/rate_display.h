// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rate display of the main screen: the time since the last contact and the average
// interval on rows 13 and 14, the day's projection on rows 23 and 24. It keeps the intervals
// of the last hour's contacts (at most 500 of them) to average over.
#include <array>

#include "logger/variant.h"
#include "screen/text_screen.h"

namespace vt {

class RateDisplay {
  public:
    // A band's heading: the time since the last contact and the hour's minute marks count
    // from `now`.
    void start(double now);
    // The time since the last contact counts from `now` (a clock set, an overflow).
    void restart_timer(double now);
    // The time since the last contact brought up to `now`: a contact's interval is what it
    // really was, not what the display showed at its last tick.
    void advance(double now);
    // A contact recorded at `now` adds its interval to the window; one killed takes the last
    // one away.
    void note_contact(double now);
    void forget_contact();

    // Rows 13 and 14 as of `now`, then the projection.
    void draw(TextScreen& s, const Variant& v, double now, double event_start, int contacts);
    // `contacts` made since `event_start` (every band's, the club's too) projected over the
    // day, in a colour told by the projection drawn before; nothing in the first hour.
    void draw_projection(TextScreen& s, const Variant& v, double now, double event_start,
                         int contacts);

    // Seconds from `now` until the time since the last contact turns its next second.
    double seconds_to_next_second(double now) const;
    // The intervals averaged over, and their sum in seconds.
    int window_contacts() const { return interval_count_ - 1; }
    double window_seconds() const { return interval_sum_; }
    double projected_total() const { return projected_total_; }

    // The average interval as last drawn, in seconds; the work sheet prints it.
    double average_interval = 0;
    // A club's projection is shown up to 999,999 in the same cells; a station's below 2,000.
    bool club_figures = false;

  private:
    double last_contact_base_ = 0;
    double minutes_since_last_ = 0;
    double seconds_since_last_ = 0;
    // Interval `n` of the window, from 1.
    double& interval(int n) { return interval_table_.at(static_cast<size_t>(n - 1)); }
    std::array<double, 500> interval_table_{};
    int interval_count_ = 1;
    double interval_sum_ = 0;
    int minute_marks_ = 0;
    double minute_mark_time_ = 0;
    double projected_total_ = 0;
};

}  // namespace vt
