#include <cmath>

#include "base/format.h"
#include "base/timebase.h"
#include "logger/logger.h"

namespace vt {

void Logger::restart_last_contact_timer() { s_.rate.last_contact_base = p_.clock.timer(); }

// The time since the last contact as of now, also where it was last drawn a moment ago: a
// contact's interval is what it really was, not what the display showed at its last tick.
void Logger::advance_rate_counters() {
    RateState& r = s_.rate;
    double since = p_.clock.timer() - r.last_contact_base;
    // A help screen left open across midnight must not show a negative time.
    if (since < 0) since += seconds_per_day;
    r.seconds_since_last = std::floor(since);
    if (r.seconds_since_last >= 60) {
        // Every whole minute counts, also after a long stay in another screen.
        double whole = std::floor(r.seconds_since_last / 60);
        r.minutes_since_last += whole;
        r.last_contact_base += whole * 60;
        if (r.last_contact_base >= seconds_per_day) r.last_contact_base -= seconds_per_day;
        r.seconds_since_last -= whole * 60;
    }
}

void Logger::refresh_rate_display() {
    RateState& r = s_.rate;
    fg(v_.bright);
    put(13, 4, " Last Contact ");
    advance_rate_counters();
    put(14, 10, two_digits(static_cast<int>(r.seconds_since_last)) + " ");
    put(14, 4, " " + using_plain(r.minutes_since_last, 4) + ":");
    put(13, 69, " Average ");
    r.average_interval =
        (r.interval_sum + r.seconds_since_last + r.minutes_since_last * 60) / r.interval_count;
    colors(v_.normal, v_.background);
    draw_projection();
    colors(v_.bright, v_.background);
    put(14, 67, using_commas(r.average_interval, 6));
    put(14, 73, " Sec ");
    colors(v_.normal, v_.background);
    colors(v_.bright, v_.background);
}

void Logger::draw_projection() {
    RateState& r = s_.rate;
    double elapsed = p_.clock.timer() - event_start();
    if (elapsed > 0 && elapsed < 3600) return;
    if (r.projected_total < 200) fg(v_.alert);
    else if (r.projected_total > 600) fg(v_.note);
    else fg(14);
    double minutes = elapsed / 60;
    if (minutes < 0) minutes += 1440;
    double fraction = minutes / 1440;
    if (fraction == 0) return;
    r.projected_total =
        (s_.contact_number - 1 + s_.other_bands_total + s_.club_contacts) / fraction;
    if (r.projected_total < 2000) {
        put(23, 15, "  Your current average projects" + plain_number(std::floor(r.projected_total)) +
                        "total contacts.         ");
    }
    double bar = r.projected_total / 12.66;
    if (bar <= 78) {
        int n = static_cast<int>(std::lround(bar));
        put(24, 1, std::string(n, char(254)) + std::string(78 - n, ' '));
    }
}

void Logger::note_contact_for_rate() {
    RateState& r = s_.rate;
    double now = p_.clock.timer();
    double since_mark = now - r.minute_mark_time;
    if (since_mark < 0) since_mark += seconds_per_day;
    if (since_mark >= 60) {
        ++r.minute_marks;
        r.minute_mark_time = now;
    }
    r.interval_table[r.interval_count] = r.minutes_since_last * 60 + r.seconds_since_last;
    r.interval_sum = 0;
    for (int i = 1; i <= r.interval_count; ++i) r.interval_sum += r.interval_table[i];
    r.last_contact_base = now;
    r.minutes_since_last = 0;
    r.seconds_since_last = 0;
    // The window restarts after 60 minute marks, or early when the table is full.
    if (r.minute_marks < 60 && r.interval_count < 500) {
        ++r.interval_count;
    } else {
        r.minute_marks = 0;
        r.interval_count = 1;
        r.interval_sum = 0;
    }
}

void Logger::forget_contact_for_rate() {
    if (s_.rate.interval_count > 1) --s_.rate.interval_count;
}

}  // namespace vt
