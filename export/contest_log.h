// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every contact of a contest folder, dated and in time order, read without writing anything.
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/band_mode.h"
#include "export/civil_date.h"
#include "export/stations.h"
#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"

namespace vt {

// A problem that stops the export before anything is written.
struct ExportError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // What was found on the way, said ahead of the error: an empty band file that was skipped
    // is no less worth telling when it left nothing to export.
    std::vector<std::string> notes, warnings;
};

// The class and the section of a stored class/section ("3A-NH", "3A NH", or "3ANH" with the
// hyphen lost).
struct ClassSection {
    std::string cls;
    std::string section;
    bool operator==(const ClassSection&) const = default;
};
ClassSection split_class_section(std::string_view stored);

// Minutes of the UTC day for "HH:MM"; nothing for any other text.
std::optional<int> parse_hhmm(std::string_view text);

// The start of the event, as far as dating needs it.
struct EventStart {
    int minute = 0;             // the start time taken down to its whole minute
    bool first_second = false;  // the start fell in the first second of that minute
    bool known = true;          // false: every band's first contact is on the start date
};

// Days after the start date for the contacts of one band file, in record order. A time earlier
// than the one before it is the next day; an unreadable time (nothing) keeps the day before it.
std::vector<int> assign_days(const std::vector<std::optional<int>>& minutes,
                             const EventStart& start);

// A band file that holds contacts.
struct BandSource {
    std::string name;   // as it is in its folder
    std::string place;  // the name with its folder's label in front, for messages
    BandMode band_mode;
    size_t folder = 0;  // index into ContestLog::folders
};

// A name of the *.BND form, any letter case.
bool has_bnd_extension(std::string_view name);

struct Contact {
    // Shared by every contact of its band file, so a contact holds only what is its own.
    const BandSource* source = nullptr;
    int number = 0;    // record number in its band file, from 1
    std::string call;  // trailing blanks dropped; bytes that cannot be written shown as '?'
    ClassSection exchange;
    CivilDate date;
    int minute = 0;  // of the UTC day
    int day = 0;     // days after the start date
    bool time_known = true;
    // What the sponsor's check would find wrong with the received exchange; empty when nothing.
    std::string exchange_problem;

    const BandMode& band_mode() const { return source->band_mode; }
};

// "40-SSB.BND contact 3", with the folder in front when several were merged.
std::string contact_place(const Contact& c);

struct ReadOptions {
    std::optional<CivilDate> start_date;
    std::optional<int> start_minute;
    // Band-mode names (".BND" optional, any case) and what they hold.
    std::vector<std::pair<std::string, BandMode>> maps;
    // False for the summary, which counts contacts and needs no dates.
    bool dates_needed = true;
};

struct ContestLog {
    CivilDate start_date;
    // How the start date and time were found, for the output's header and standard error.
    std::string start_note;
    std::optional<std::string> club;
    std::vector<StationFolder> folders;
    // The band files that hold contacts. A deque, so the contacts' pointers stay good as it
    // grows and when the log is moved.
    std::deque<BandSource> sources;
    std::vector<Contact> contacts;  // time order across all bands and folders
    std::vector<std::string> warnings;
    // Said on standard error without being a fault, as an empty band file that was skipped.
    std::vector<std::string> notes;
    // False when a whole record is missing from the output (its band file could not be read)
    // or stands in it with a made-up time.
    bool complete = true;

    ContestLog() = default;
    ContestLog(ContestLog&&) = default;
    ContestLog& operator=(ContestLog&&) = default;
    // A copy's contacts would point into the original's band files.
    ContestLog(const ContestLog&) = delete;
    ContestLog& operator=(const ContestLog&) = delete;

    const StationFolder& folder_of(const Contact& c) const { return folders[c.source->folder]; }
};

// Several folders as one log: every contact of every folder in time order, each folder dated
// by its own state files. Throws ExportError for a folder that cannot be exported (no band
// files, or none that holds a whole record; a name that gives no band or mode; no way to date
// the contacts; a folder that cannot be read). A band file that cannot be read, or is larger than
// any band file, is left out with a warning and makes the log incomplete; so is a station folder of
// a club that cannot be read.
ContestLog read_folders(const FolderSet& set, const ReadOptions& options);
// One folder as --dir names it.
ContestLog read_contest(const ContestDir& dir, const ReadOptions& options);

// Bytes outside printable ASCII replaced by '?', so no output line can be broken by them.
std::string printable(std::string_view text);

}  // namespace vt
