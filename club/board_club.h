// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The club reader as the board uses it, apart from the export's headers (the two name some
// of the club's files alike).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

class Club;

class BoardClub {
  public:
    // A club folder, a station folder or a contest folder of its own.
    explicit BoardClub(const std::string& folder);
    ~BoardClub();
    BoardClub(const BoardClub&) = delete;
    BoardClub& operator=(const BoardClub&) = delete;

    explicit operator bool() const { return club_ != nullptr; }
    void refresh();
    const std::string& folder() const;
    std::string club_name() const;
    std::vector<std::string> stations() const;
    // The start of the station that started first, seconds of the UTC day.
    std::optional<double> start() const;
    void each_band_file(
        const std::function<void(const std::string& station, const std::string& file,
                                 std::string_view records)>& visit) const;

  private:
    std::unique_ptr<Club> club_;
};

}  // namespace vt
