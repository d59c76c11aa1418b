// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The datagrams WSJT-X sends its UDP server, read as untrusted input: Qt's data-stream encoding
// (big-endian numbers, byte arrays and UTF-8 texts behind a 32-bit length, 0xffffffff for
// none) after a header of magic number, schema, message type and client id. Only the two
// messages of a logged contact are read: "QSO Logged" (5) and "Logged ADIF" (12), which
// carries one ADIF record. Every other message type is read past.
#include <ctime>
#include <map>
#include <string>
#include <string_view>

namespace vt::wsjtx {

inline constexpr unsigned magic = 0xadbccbda;
inline constexpr int qso_logged = 5, logged_adif = 12;
// No message of a logged contact comes near this; a larger datagram is refused unread.
inline constexpr size_t max_datagram = 16384;

// A contact as the band file takes it: every field checked.
struct Contact {
    std::string call;        // capitals and digits, at most 8
    std::string exchange;    // class, hyphen, section: "2A-CT"
    std::string band;        // the band-file number: "20", "222", "10G"
    std::string band_name;   // ADIF's name of the band: "20m"
    std::string time;        // "HH:MM" UTC, when it was logged
    int seconds_of_day = 0;  // the same moment
    std::time_t when = 0;
    bool operator==(const Contact&) const = default;
};

struct Decoded {
    enum class Kind { contact, ignored, refused };
    Kind kind = Kind::ignored;
    int type = -1;       // the message type, -1 before the header was read
    std::string client;  // the client id, as sent
    std::string call;    // the call as sent, when the message got that far
    Contact contact;     // Kind::contact
    std::string reason;  // Kind::refused: why, in printable characters only
};

// Reads one datagram. `now` bounds the contact's date: one dated more than a day from it is
// refused.
Decoded decode(std::string_view datagram, std::time_t now);

// The fields of the one ADIF record in `text` (upper-case names, the header skipped); on a
// fault, `error` says what it is and the fields are empty.
struct AdifRecord {
    std::map<std::string, std::string> fields;
    std::string error;
};
AdifRecord read_adif_record(std::string_view text);

// `text` fit for a terminal: bytes outside printable ASCII as \xNN, cut to `width` with "...".
std::string printable(std::string_view text, size_t width = 40);

}  // namespace vt::wsjtx
