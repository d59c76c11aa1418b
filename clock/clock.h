// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine clock, kept on UTC. The programs read seconds since midnight (in whole ticks),
// the time of day and the date, and may set the time of day; setting moves an offset and never
// touches the system clock.
#include <optional>
#include <string>
#include <string_view>

namespace vt {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since midnight, in whole ticks of 1/18.2 s.
    virtual double timer() = 0;
    // "HH:MM:SS" on the 24-hour clock.
    virtual std::string time_text() = 0;
    // "MM-DD-YYYY".
    virtual std::string date_text() = 0;
    // Sets the time of day from text by the set-clock rule; failure 5 when refused.
    virtual void set_time(std::string_view text) = 0;
    // Seconds the program's clock runs ahead of the system's UTC.
    virtual long offset_seconds() const = 0;
    // Puts the program's clock back where a contest kept it.
    virtual void set_offset_seconds(long offset) = 0;
    // A steady count of seconds for measuring waits (not the time of day).
    virtual double steady_seconds() = 0;
};

// The set-clock rule: up to three numbers of one or two digits, separated by ":" or ".",
// missing parts 0, hours 0-23, minutes and seconds 0-59. Seconds since midnight, or nothing.
std::optional<int> parse_clock_text(std::string_view text);

// "HH:MM:SS" of a count of seconds since midnight.
std::string clock_text(int seconds_of_day);
// Whole ticks of a time of day given in seconds.
double to_ticks_resolution(double seconds);

// System UTC plus an offset. The offset is handed on to programs started in this one's place
// through the environment variable VT_CLOCK_OFFSET.
class SystemClock : public Clock {
  public:
    SystemClock();
    double timer() override;
    std::string time_text() override;
    std::string date_text() override;
    void set_time(std::string_view text) override;
    long offset_seconds() const override { return offset_; }
    void set_offset_seconds(long offset) override { offset_ = offset; }
    double steady_seconds() override;
    // Puts the offset into the environment for the next program.
    void export_offset() const;

  private:
    double now() const;  // seconds since the epoch, offset applied
    long offset_ = 0;
};

}  // namespace vt
