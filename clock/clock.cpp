// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock/clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/failure.h"
#include "base/timebase.h"

namespace vt {

// Turns clock text into seconds and back, and serves the time of day and the date from system UTC
// plus one offset. Those readings go through now(), which adds offset_, so set_time() shifts them
// together. The constructor takes the offset from VT_CLOCK_OFFSET, and export_offset() writes it
// back there.
std::optional<int> parse_clock_text(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int part = 0, digits = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Two digits at most, so a part cannot pass 99 before the range check.
            if (digits == 2) return std::nullopt;
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits;
        } else if (c == ':' || c == '.') {
            // A separator needs a digit before it: ":30" and "1::2" are refused, but "12:" passes
            // as 43200. The part limit keeps the index inside parts.
            if (digits == 0 || part == 2) return std::nullopt;
            ++part;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (text.empty()) return std::nullopt;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

std::string clock_text(int s) {
    // The second modulo brings negative counts into the day: -1 becomes 86399, "23:59:59".
    s = ((s % seconds_per_day) + seconds_per_day) % seconds_per_day;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

double to_ticks_resolution(double seconds) {
    // Rounds down: 1.0 s is 18.2 ticks, so 18 whole ticks, about 0.989 s, come back.
    return std::floor(seconds * ticks_per_second) / ticks_per_second;
}

SystemClock::SystemClock() {
    if (const char* v = std::getenv("VT_CLOCK_OFFSET")) offset_ = std::strtol(v, nullptr, 10);
}

double SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec + offset_) + ts.tv_nsec / 1e9;
}

double SystemClock::timer() {
    double t = now();
    double day = std::fmod(t, seconds_per_day);
    return to_ticks_resolution(day);
}

std::string SystemClock::time_text() {
    return clock_text(static_cast<int>(std::fmod(now(), seconds_per_day)));
}

std::string SystemClock::date_text() {
    time_t t = static_cast<time_t>(std::floor(now()));
    tm u{};
    gmtime_r(&t, &u);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", u.tm_mon + 1, u.tm_mday, u.tm_year + 1900);
    return buf;
}

void SystemClock::set_time(std::string_view text) {
    auto wanted = parse_clock_text(text);
    if (!wanted) throw Failure(failure::illegal_function_call, "clock refused the time");
    // Keep the date, move the time of day: the offset changes by the difference.
    double t = now();
    double day = std::fmod(t, seconds_per_day);
    // The running fraction of a second survives: at 3600.7, a request for 7200 adds 3600 and the
    // clock goes on from 7200.7.
    offset_ += static_cast<long>(std::lround(*wanted - std::floor(day)));
}

double SystemClock::steady_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void SystemClock::export_offset() const {
    setenv("VT_CLOCK_OFFSET", std::to_string(offset_).c_str(), 1);
}

}  // namespace vt
