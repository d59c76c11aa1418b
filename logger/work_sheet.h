// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the work sheet prints: a page header (the club centred, the band, the column heads) and
// a line for each contact, fifty to a page. Each piece goes to the printer through `send`,
// which applies the printer's failure rules to it; the screen around the printing is the
// caller's.
#include <functional>
#include <string>

#include "printer/printer.h"

namespace vt {

class WorkSheet {
  public:
    using Send = std::function<void(const std::function<void()>&)>;
    WorkSheet(Printer& pr, Send send) : pr_(pr), send_(std::move(send)) {}

    // The header's first lines: the club's name centred, then the band's.
    void title(const std::string& club, const std::string& band_mode);
    // The rest of the header: the column heads. A page's lines count from here.
    void column_heads();
    // `time` is asked as its turn comes: a printer that waited shows in the time printed.
    void contact_line(const std::string& number, const std::string& call,
                      const std::string& section, const std::function<std::string()>& time,
                      const std::string& average);
    // After a contact's line: true when it filled the page, whose end is then printed.
    bool end_of_page();

  private:
    Printer& pr_;
    Send send_;
    int lines_ = 0;
};

}  // namespace vt
