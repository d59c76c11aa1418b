// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The contest's files: band files of 22-byte contact records, the one-item state files and the
// band listing.
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logfiles/contest_dir.h"

namespace vt {

inline constexpr int record_size = 22;
inline constexpr int call_width = 8, class_width = 9, time_width = 5;
// The 4-place printed patterns hold contact numbers up to 9,999.
inline constexpr int max_contacts = 9999;

inline const char* const pres_band_file = "PresBand.DAT";
inline const char* const club_name_file = "ClubName.DAT";
inline const char* const start_time_file = "StarTime.DAT";
// Seconds the logger's clock runs ahead of the system's, as the clock was last set.
inline const char* const clock_offset_file = "ClockOfs.DAT";
inline const char* const logger_listing_file = "DIR-FILE";
inline const char* const sorter_listing_file = "DIR-FILE.DAT";

// A band file's name as the band prompt makes it: a band-mode of up to 8 letters, digits and
// hyphens that starts with a band number other than 0, and ".BND" (any case).
bool is_band_file_name(std::string_view name);

struct ContactRecord {
    std::string call;     // 8 characters
    std::string section;  // class/section, 9 characters
    std::string time;     // "HH:MM", 5 characters
    std::string bytes() const;
    static ContactRecord from_bytes(std::string_view b);
    bool operator==(const ContactRecord&) const = default;
};
ContactRecord make_record(std::string_view call, std::string_view section, std::string_view time);

// One band file, open for record access; created empty when missing. Every written record is on
// stable storage before write_record returns.
class BandFile {
  public:
    BandFile(const ContestDir& dir, std::string_view name);
    ~BandFile();
    BandFile(const BandFile&) = delete;
    BandFile& operator=(const BandFile&) = delete;
    // File size divided by 22, the remainder dropped.
    int record_count() const;
    long long size_bytes() const;
    // Record n from 1; reading past the end is failure 62.
    ContactRecord read_record(int n) const;
    // A new contact: written right after the last whole record (over a broken-off tail), so
    // no record is ever overwritten and no gap ever opens. Gives the record's number. A
    // record that cannot be written whole (a full disk, say) fails and leaves the file as it
    // was: no part of it stays at the end.
    int append_record(const ContactRecord& r);
    // A correction: rewrites record n, which must exist (failure 63 otherwise).
    void write_record(int n, const ContactRecord& r);
    // Cuts the file to its first n records, on stable storage before it returns. It never
    // grows the file (failure 63 for more records than it holds).
    void truncate_records(int n);
    void close();
    // True when this open created the file (until the first record is written).
    bool created() const { return created_; }

  private:
    // Writes record n whole onto the file of `old_size` bytes, or undoes it and fails.
    void put_record(int n, const ContactRecord& r, long long old_size);
    int fd_ = -1;
    bool created_ = false;
    int read_only_reason_ = EACCES;  // why the file could only be opened for reading
    std::string name_;
    std::string folder_;
};

// State files: one item, a quoted text or a bare number, ended by CR LF.
void write_state_text(const ContestDir& dir, std::string_view file, std::string_view text);
void write_state_number(const ContestDir& dir, std::string_view file, double value);
// The first item of the file; quotes dropped. Failure 53 when the file is missing.
std::string read_state_item(const ContestDir& dir, std::string_view file);
// Every item of a state file's text, by the one set of rules every reader of these files uses:
// items end at a comma or a line end; a quoted item runs to its closing quote (commas and
// blanks in it kept, anything after it up to the next comma or line end dropped), an unquoted
// one loses the blanks around it; an empty line is an empty item.
std::vector<std::string> state_items(std::string_view text);
double read_state_number(const ContestDir& dir, std::string_view file);
// The shortest single-precision form, as the files have always held numbers ("45296.5", ".5").
std::string state_number_text(double value);
// The leading number of a text, as a number reader sees it (0 when it starts with no number).
double leading_number(std::string_view text);

// The band listing: four heading lines (line 3 the folder after 14 characters once its leading
// blank is dropped), one line per band file (name in columns 1-8, "BND" in 10-12, the size
// right-aligned in 13-21), a summary.
std::string make_band_listing(const ContestDir& dir);
void write_band_listing(const ContestDir& dir, std::string_view file);

struct ListingEntry {
    std::string line;          // the item as read: leading blanks dropped, cut at a comma
    std::string name() const;  // characters 1-8
    long long size() const;    // characters 13-22
};
// Reads the listing (failure 53 when missing), one item per line; entries() gives lines 5 to
// L-1.
struct BandListing {
    std::vector<std::string> items;
    std::vector<std::string> lines;  // each whole, without its line end
    std::vector<ListingEntry> entries() const;
    // Line 3 from its 15th character once its leading blanks are dropped: the folder, commas
    // and quotes and all, as the bytes of its name.
    std::string directory() const;
    // Headings and summary where make_band_listing puts them.
    bool well_formed() const;
};
BandListing read_band_listing(const ContestDir& dir, std::string_view file);
BandListing parse_band_listing(std::string_view text);

// The start of a contest whose start time was lost, rebuilt from its band files: the earliest
// first contact. A band's first contact is dated by the file's last change (when its last
// record was written): the latest moment of that time of day not after it.
struct RebuiltStart {
    double seconds_of_day = 0;    // by the logger's clock, as the record shows it
    std::time_t system_time = 0;  // the same moment by the system's clock
};
std::optional<RebuiltStart> start_from_first_contacts(const ContestDir& dir, long clock_offset);

}  // namespace vt
