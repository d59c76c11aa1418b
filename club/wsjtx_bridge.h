// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `vt-club wsjtx`: the contacts WSJT-X logs, taken from its UDP messages into a contest or
// station folder as the logger writes its own, so the digital laptop is a station like any
// other.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "club/club.h"
#include "club/wsjtx_message.h"
#include "logfiles/contest_dir.h"

namespace vt::wsjtx {

// The writing side: one contact into the folder's band file of its band and the digital mode.
class Bridge {
  public:
    // `club` is the club the folder is a station of, or null.
    Bridge(ContestDir dir, std::unique_ptr<Club> club);

    struct Result {
        // failed: the disk refused, try again; refused: it can never be written.
        enum class Kind { logged, same_again, failed, refused };
        Kind kind = Kind::failed;
        std::string line;       // logged, refused: the line to print; failed: why
        std::string band_mode;  // the band file's, as "20-DIG", once it was chosen
    };
    // Writes the contact, on stable storage before it returns. The same contact sent again
    // (both messages of one contact) is `same_again` and writes nothing.
    Result log(const Contact& c);
    // The band file a contact of band `number` goes to, as the folder spells it.
    std::string band_file_for(const Contact& c) const;

  private:
    // No contact yet in this folder or at any other station.
    bool first_of_club() const;
    ContestDir dir_;
    std::unique_ptr<Club> club_;
};

std::string bridge_help();
// vt-club wsjtx DIR [--listen ADDRESS:PORT]: 0 when ended by SIGINT or SIGTERM, 1 when it
// could not start (or a contact could not be written by then), 2 a wrong command line.
int run_bridge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vt::wsjtx
