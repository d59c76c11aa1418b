// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WSJT-X's datagrams as the tests send them: Qt's data stream, big-endian.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vt::test {

struct Datagram {
    std::string b;
    Datagram& u8(unsigned v) {
        b += static_cast<char>(v & 0xff);
        return *this;
    }
    Datagram& u32(std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) u8(v >> s);
        return *this;
    }
    Datagram& u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v >> 32));
        return u32(static_cast<std::uint32_t>(v));
    }
    Datagram& text(std::string_view s) {
        u32(static_cast<std::uint32_t>(s.size()));
        b += s;
        return *this;
    }
    Datagram& null_text() { return u32(0xffffffffu); }
    // A QDateTime in UTC.
    Datagram& date_time(std::time_t t) {
        u64(static_cast<std::uint64_t>(t / 86400 + 2440588));
        u32(static_cast<std::uint32_t>(t % 86400 * 1000));
        return u8(1);
    }
};

inline Datagram header(std::uint32_t type, std::uint32_t schema = 2) {
    Datagram d;
    d.u32(0xadbccbda).u32(schema).u32(type).text("WSJT-X");
    return d;
}

inline std::string adif_date(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}
inline std::string adif_time(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H%M%S", &tm);
    return buf;
}
inline std::string hh_mm(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M", &tm);
    return buf;
}
inline std::string field(std::string_view name, std::string_view value) {
    return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + std::string(value) +
           " ";
}

// The ADIF record WSJT-X logs in its Field Day mode, header and all.
inline std::string fd_adif(std::string_view call, std::time_t off, std::string_view band = "20m",
                           std::string_view klass = "2A", std::string_view section = "CT") {
    const std::time_t on = off - 75;
    std::string r = "\n<adif_ver:5>3.1.0\n<programid:6>WSJT-X\n<EOH>\n";
    r += field("call", call) + field("gridsquare", "FN31") + field("mode", "FT8") +
         field("rst_sent", "") + field("rst_rcvd", "") + field("qso_date", adif_date(on)) +
         field("time_on", adif_time(on)) + field("qso_date_off", adif_date(off)) +
         field("time_off", adif_time(off)) + field("band", band) + field("freq", "14.075512") +
         field("station_callsign", "W1AW") + field("my_gridsquare", "FN31") +
         field("contest_id", "ARRL-FD") +
         field("srx_string", std::string(klass) + " " + std::string(section)) +
         field("class", klass) + field("arrl_sect", section) + "<eor>";
    return r;
}

inline std::string logged_adif(std::string_view adif, std::uint32_t schema = 2) {
    return header(12, schema).text(adif).b;
}

// "QSO Logged" as WSJT-X 2.x sends it.
inline std::string qso_logged(std::string_view call, std::time_t off, std::uint64_t hz,
                              std::string_view exchange, std::uint32_t schema = 3) {
    return header(5, schema)
        .date_time(off)
        .text(call)
        .text("FN31")
        .u64(hz)
        .text("FT8")
        .text("-10")
        .text("-12")
        .text("100")
        .null_text()
        .text("")
        .date_time(off - 75)
        .text("")
        .text("W1AW")
        .text("FN31")
        .text("1D EMA")
        .text(exchange)
        .text("")
        .b;
}

}  // namespace vt::test
