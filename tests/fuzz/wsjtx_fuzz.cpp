// SPDX-License-Identifier: GPL-3.0-or-later
// The WSJT-X datagram reader on any bytes the network may bring. The first byte picks how the
// rest is sent: 0 as the whole datagram, 1 as the ADIF text of a "Logged ADIF" message, 2 as
// the body of a "QSO Logged" message after its header (so the search reaches the fields
// without first finding the header). Any throw, memory or undefined-behaviour fault is a
// finding; besides, a contact must be one the band file holds and a refusal's reason must be
// fit for a terminal.
#include <cstdint>
#include <string>

#include "club/wsjtx_message.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vt;

// Field Day 2027, 18:00 UTC: the seeds are dated then.
constexpr std::time_t now = 1814032800;

std::string be32(std::uint32_t v) {
    std::string s;
    for (int sh = 24; sh >= 0; sh -= 8) s += static_cast<char>((v >> sh) & 0xff);
    return s;
}

std::string header(std::uint32_t type) {
    return be32(wsjtx::magic) + be32(3) + be32(type) + be32(6) + "WSJT-X";
}

bool letters_digits(const std::string& s) {
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void check(const wsjtx::Decoded& d) {
    using Kind = wsjtx::Decoded::Kind;
    if (d.kind == Kind::refused) {
        if (d.reason.empty() || d.reason.size() > 400) vt::fuzz::fail("reason of odd length");
        for (unsigned char c : d.reason)
            if (c < 32 || c >= 127) vt::fuzz::fail("unprintable byte in a reason: " + d.reason);
    }
    if (d.kind != Kind::contact) return;
    const auto& c = d.contact;
    if (c.call.size() < 3 || c.call.size() > 8 || !letters_digits(c.call))
        vt::fuzz::fail("a call the log cannot hold: " + c.call);
    const size_t hyphen = c.exchange.find('-');
    if (c.exchange.size() > 9 || hyphen == std::string::npos ||
        !letters_digits(c.exchange.substr(0, hyphen)) ||
        !letters_digits(c.exchange.substr(hyphen + 1)))
        vt::fuzz::fail("an exchange the log cannot hold: " + c.exchange);
    if (c.time.size() != 5 || c.time[2] != ':' || c.band.empty())
        vt::fuzz::fail("a time or band the log cannot hold: " + c.time + " " + c.band);
    if (c.when > now + 86400 || c.when < now - 86400) vt::fuzz::fail("a contact far away");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string datagram;
    switch (data[0] % 3) {
        case 0:
            datagram = rest;
            break;
        case 1:
            datagram =
                header(wsjtx::logged_adif) + be32(static_cast<std::uint32_t>(rest.size())) + rest;
            (void)wsjtx::read_adif_record(rest);
            break;
        default:
            datagram = header(wsjtx::qso_logged) + rest;
            break;
    }
    try {
        check(wsjtx::decode(datagram, now));
    } catch (const std::exception& e) {
        vt::fuzz::fail(std::string("decode threw ") + e.what());
    }
    return 0;
}
