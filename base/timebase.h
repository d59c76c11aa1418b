// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
namespace vt {
// The PC timer ticks 18.2 times a second; durations of tones and waits are given in ticks.
inline constexpr double ticks_per_second = 18.2;
inline constexpr double seconds_per_tick = 1.0 / ticks_per_second;
inline constexpr int seconds_per_day = 86400;
}  // namespace vt
