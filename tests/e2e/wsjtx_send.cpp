// SPDX-License-Identifier: GPL-3.0-or-later
// Sends WSJT-X's two messages of one logged contact to a bridge, as WSJT-X does when a contact
// is logged: "QSO Logged", then "Logged ADIF".
//   vt-wsjtx-send PORT CALL "CLASS SECTION" [BAND]   (the band as ADIF names it: 20m)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/wsjtx/datagrams.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vt-wsjtx-send PORT CALL \"CLASS SECTION\" [BAND]\n");
        return 2;
    }
    const std::string exchange = argv[3], band = argc > 4 ? argv[4] : "20m";
    const size_t blank = exchange.find(' ');
    const std::time_t now = std::time(nullptr);
    const std::string adif =
        vt::test::fd_adif(argv[2], now, band, exchange.substr(0, blank),
                          blank == std::string::npos ? "" : exchange.substr(blank + 1));
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // "QSO Logged" gives the band by its frequency: the usual FT8 one of the band.
    std::uint64_t hz = 14074000;
    for (auto [name, f] : {std::pair{"160m", 1840000},
                           {"80m", 3573000},
                           {"40m", 7074000},
                           {"30m", 10136000},
                           {"15m", 21074000},
                           {"10m", 28074000},
                           {"6m", 50313000},
                           {"2m", 144174000}})
        if (band == name) hz = static_cast<std::uint64_t>(f);
    for (const std::string& d :
         {vt::test::qso_logged(argv[2], now, hz, exchange), vt::test::logged_adif(adif)})
        if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            std::perror("vt-wsjtx-send");
            return 1;
        }
    ::close(fd);
    return 0;
}
