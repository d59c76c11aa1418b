// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The radio of the setting VT_RIG: rigctld over TCP, on a socket that never blocks.
#include <memory>
#include <string>
#include <string_view>

#include "platform/rig.h"

namespace vt {

struct RigSetting {
    bool wanted = false;  // the setting names a radio
    std::string host = "127.0.0.1";
    std::string port = "4532";
    std::string problem;  // why the setting cannot be used; empty when it can
};

// "rigctld" (the daemon on this machine, port 4532), "rigctld:HOST" or "rigctld:HOST:PORT"
// (an IPv6 address in brackets); empty or "none": no radio.
RigSetting parse_rig_setting(std::string_view text);

// The radio of VT_RIG (and VT_RIG_AM=apart for a club that logs AM apart from SSB); null when
// none is set.
std::unique_ptr<Rig> make_rig_from_environment(Clock& clock);
// The radio of `s` as a setting gives it.
std::unique_ptr<Rig> make_rig(const RigSetting& s, Clock& clock, bool am_apart);

}  // namespace vt
