// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three outputs of the exporter: the Cabrillo log, the ADIF file and the entry-form summary.
#include <array>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "export/contest_log.h"

namespace vt {

// Its version is vt::version, the one number of the whole program set.
inline constexpr const char* export_program = "vt-export";

// The station that made the contacts, as the operator gives it on the command line.
struct Station {
    std::string call, cls, section;
    std::optional<std::string> club;  // overrides the club name of the folder
    // The CATEGORY- lines given, by the word after "CATEGORY-" ("POWER" -> "LOW"), each a
    // value of cabrillo_category_value. BAND and MODE, when not given, come from the contacts.
    std::map<std::string, std::string> categories;
    std::string operators;  // blank-separated; the station's call when empty
};

struct BandCount {
    Band band;
    std::array<int, 3> by_group{};  // indexed by ModeGroup
};

struct Duplicate {
    size_t first;   // index into ContestLog::contacts of the contact that counts
    size_t repeat;  // the one that does not
};

// The contacts of one station (or one folder, when it names no station), duplicates apart.
struct StationCount {
    std::string name;
    std::array<int, 3> by_group{};
    int contacts = 0;
    int points = 0;
    int duplicates = 0;  // its contacts that repeat one made before, here or at another station
};

struct Score {
    std::vector<BandCount> bands;        // low bands first; only bands with contacts
    std::vector<StationCount> stations;  // in the order of the folders
    std::array<int, 3> by_group{};
    int contacts = 0;
    int points = 0;
    int power_multiplier = 1;
    int bonus = 0;
    long total = 0;
    std::vector<Duplicate> duplicates;
};

// Counts every contact once per band and mode group; a repeat of a call in the same band and
// group (possible after corrections) is listed as a duplicate and not counted.
Score score_log(const ContestLog& log, int power_multiplier, int bonus);

// The words after "CATEGORY-" of the Cabrillo 3.0 header, in the order they are written.
const std::vector<std::string>& cabrillo_categories();
// The value as the Cabrillo 3.0 list spells it, matched without regard to case; nothing when
// the list of `category` does not hold it.
std::optional<std::string> cabrillo_category_value(std::string_view category,
                                                   std::string_view value);
// The list of `category`, as "HIGH, LOW, QRP", for messages.
std::string cabrillo_category_list(std::string_view category);
// CATEGORY-BAND and CATEGORY-MODE of the contacts: ALL or the one band; CW, SSB, FM, DIGI or
// MIXED.
std::string contacts_category_band(const ContestLog& log);
std::string contacts_category_mode(const ContestLog& log);

// Where an output goes, a piece at a time, so that the whole text is never held at once.
class Sink {
  public:
    virtual ~Sink() = default;
    void put(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= chunk) flush();
    }
    void flush() {
        if (buffer_.empty()) return;
        write(buffer_);
        buffer_.clear();
    }

  protected:
    virtual void write(std::string_view bytes) = 0;

  private:
    static constexpr size_t chunk = 1 << 16;
    std::string buffer_;
};

class StringSink : public Sink {
  public:
    std::string text;

  protected:
    void write(std::string_view bytes) override { text += bytes; }
};

// The name of the ADIF field that carries the station a contact was made at.
inline constexpr const char* adif_station_field = "APP_VTLOG_STATION";

void write_cabrillo(const ContestLog& log, const Station& station, const Score& score, Sink& out);
void write_adif(const ContestLog& log, const Station& station, std::time_t created, Sink& out);
void write_summary(const ContestLog& log, const Station& station, const Score& score, Sink& out);

}  // namespace vt
