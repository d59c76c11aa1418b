// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/board_club.h"

#include "club/club.h"

namespace vt {

// Answers questions about one club folder by forwarding them to the Club obtained from reader_of()
// at construction, which club_ holds throughout.
BoardClub::BoardClub(const std::string& folder) : club_(Club::reader_of(folder)) {}
// Defaulted here, where club.h has made Club a complete type.
BoardClub::~BoardClub() = default;

void BoardClub::refresh() {
    club_->refresh();
}
const std::string& BoardClub::folder() const {
    return club_->folder();
}
std::string BoardClub::club_name() const {
    return club_->club_name();
}
std::vector<std::string> BoardClub::stations() const {
    return club_->stations();
}
std::optional<double> BoardClub::start() const {
    // Passes on the seconds alone; nullopt keeps "no start" distinct from a start at 0.
    if (auto s = club_->earliest_start()) return s->seconds;
    return std::nullopt;
}
void BoardClub::each_band_file(const std::function<void(const std::string&, const std::string&,
                                                        std::string_view)>& visit) const {
    club_->each_band_file(visit);
}

}  // namespace vt
