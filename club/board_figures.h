// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The club's figures as the board shows them: read with the club reader, scored by the
// export's rule, projected as the logger projects. No HTTP here.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

class BoardClub;

struct BoardStation {
    std::string name;
    int total = 0;       // contacts that count, duplicates apart
    int duplicates = 0;  // its contacts that repeat one made before, here or at another station
    std::optional<int> last;  // minute of the UTC day of its newest contact
    // Contacts that count per band-mode ("40-SSB"), in the order of BoardFigures::bands.
    std::map<std::string, int> bands;
    bool silent = false;             // no contact for more than 15 minutes
    std::optional<int> clock_apart;  // minutes its clock and this laptop's differ, when over 2
};

struct BoardContact {
    int minute = 0;  // of the UTC day
    std::string station, call, exchange, band;
};

struct BoardHour {
    int start = 0;  // minute of the UTC day the hour begins
    std::map<std::string, int> bands, stations;
};

struct BoardFigures {
    std::string club;
    int now = 0;                     // minute of the UTC day the figures are of
    std::optional<int> start;        // minute of the UTC day the contest started
    int total = 0;                   // contacts that count
    int points = 0;                  // their QSO points
    int duplicates = 0;              // contacts that repeat one made before, across the club
    int logged = 0;                  // every contact in the band files, as the logger counts
    std::optional<long> projection;  // 24-hour projection, whole contacts; none in the first hour
    int rate10 = 0, rate60 = 0;      // contacts an hour over the last 10 and 60 minutes
    std::vector<std::string> bands;  // band-modes with contacts, low bands first
    std::vector<BoardStation> stations;
    std::vector<BoardHour> hours;    // from the contest's first hour to the current one
    std::vector<BoardContact> last;  // the club's newest contacts, newest first
};

// How many of the newest contacts the board lists.
inline constexpr size_t board_last_contacts = 15;
// The chart's hours at most: a day and a few hours, whatever a damaged time may claim.
inline constexpr int board_max_hours = 30;

class BoardReader {
  public:
    // `folder`: a club folder, a station folder or a contest folder of its own.
    explicit BoardReader(const std::string& folder);
    ~BoardReader();
    BoardReader(const BoardReader&) = delete;
    BoardReader& operator=(const BoardReader&) = delete;

    // Reads what changed in the band files (only what grew, as the logger does) and gives the
    // figures as of `now`.
    BoardFigures refresh(std::time_t now);

  private:
    struct Scored;
    void rescore();
    std::unique_ptr<BoardClub> club_;
    std::uint64_t signature_ = 0;
    std::unique_ptr<Scored> scored_;
};

// The figures as the JSON document the board serves.
std::string board_json(const BoardFigures& f);

// `text` as a JSON string, quotes included: every byte that is not valid UTF-8 becomes U+FFFD,
// and <, > and & are escaped too, so the text is inert wherever the document lands.
std::string json_quoted(std::string_view text);
// `text` for HTML's text and attribute values.
std::string html_escaped(std::string_view text);

}  // namespace vt
