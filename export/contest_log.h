#pragma once
// Every contact of a contest folder, dated and in time order, read without writing anything.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/band_mode.h"
#include "export/civil_date.h"
#include "logfiles/contest_dir.h"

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

struct Contact {
    std::string folder;     // the --dir it came from; empty when only one was given
    std::string band_file;  // the file's name as it is in the folder
    int number = 0;         // record number in its band file, from 1
    BandMode band_mode;
    std::string call;  // trailing blanks dropped; bytes that cannot be written shown as '?'
    ClassSection exchange;
    CivilDate date;
    int minute = 0;  // of the UTC day
    int day = 0;     // days after the start date
    bool time_known = true;
    // What the sponsor's check would find wrong with the received exchange; empty when nothing.
    std::string exchange_problem;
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
    // The band files that hold contacts, with their folders in front when several were merged.
    std::vector<std::string> band_files;
    std::vector<Contact> contacts;  // time order across all bands and folders
    std::vector<std::string> warnings;
    // Said on standard error without being a fault, as an empty band file that was skipped.
    std::vector<std::string> notes;
    // False when a whole record is missing from the output (its band file could not be read)
    // or stands in it with a made-up time.
    bool complete = true;
};

// Throws ExportError for a folder that cannot be exported (no band files, or none that holds a
// whole record; a name that gives no band or mode; no way to date the contacts); a folder that
// cannot be read comes as Failure. A band file that cannot be read is left out with a warning and
// makes the log incomplete.
ContestLog read_contest(const ContestDir& dir, const ReadOptions& options);
// Several copies of one contest (the folders of two laptops) as one log: every contact of every
// folder in time order, each folder dated by its own state files.
ContestLog read_contests(const std::vector<ContestDir>& dirs, const ReadOptions& options);

// Bytes outside printable ASCII replaced by '?', so no output line can be broken by them.
std::string printable(std::string_view text);

}  // namespace vt
