// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

#include "base/failure.h"
#include "base/text.h"
#include "export/contest_log.h"
#include "export/formats.h"
#include "export/output_file.h"
#include "export/sections.h"
#include "export/shown_text.h"
#include "export/stations.h"

namespace vt {

namespace {

// Runs the vt-export command from its arguments to an exit code. parse fills an Options and checks
// each value as it is set, so a bad one ends the run before any folder is opened; this error type
// is caught only around that stage, and checks made after it need another. run_export then reads
// the folders into one log, scores it, and hands a writer for the chosen format either standard
// output or a file. Messages go to the error stream, apart from the exported text.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    // Empty until the first argument that is no option.
    std::string command;
    std::vector<std::string> dirs;  // none given: the current directory
    std::string output;             // empty: standard output
    Station station;
    ReadOptions read;
    int power_multiplier = 1;
    int bonus = 0;
    bool help = false, version = false;
};

bool upper_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Values given on the command line end up in the output's lines, so each is held to the
// characters its field may hold: nothing can break a line or a field.
std::string call_value(const std::string& opt, std::string v) {
    // Capitals first, so the tests below and the stored value see the same text. `opt` only names
    // the option in the message.
    v = to_upper(v);
    bool digit = false, letter = false;
    for (char c : v) {
        // The slash is allowed for calls such as "K1ABC/P"; a space or a colon would be refused.
        if (!upper_or_digit(c) && c != '/') throw UsageError(opt + ": not a call sign: " + v);
        digit = digit || (c >= '0' && c <= '9');
        letter = letter || (c >= 'A' && c <= 'Z');
    }
    if (v.size() < 3 || v.size() > 13 || !digit || !letter)
        throw UsageError(opt + ": not a call sign: " + v);
    return v;
}

std::string class_value(std::string v) {
    v = to_upper(v);
    // The size is tested first, so the indexing that follows stays within the text. "12a" becomes
    // "12A"; "0A" fails on its first digit and "100A" on its length.
    bool ok = v.size() >= 2 && v.size() <= 3 && v[0] >= '1' && v[0] <= '9' &&
              known_class_letter(v.back()) && (v.size() == 2 || (v[1] >= '0' && v[1] <= '9'));
    if (!ok)
        throw UsageError("--class: a class is a number from 1 to 99 and a letter A to F, as 3A");
    return v;
}

std::string section_value(std::string v) {
    v = to_upper(v);
    // Checks the shape only. "XX" passes here, and run_export warns if the section is not known.
    bool ok = v.size() >= 2 && v.size() <= 3 &&
              std::all_of(v.begin(), v.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!ok) throw UsageError("--section: a section is 2 or 3 letters, as NH or WPA");
    return v;
}

// Turns the category back into the spelling of the option for the message.
std::string to_lower_ascii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A log checker rejects a header value outside the Cabrillo list, so it is refused here,
// where it can still be fixed.
std::string category_value(const std::string& category, const std::string& v) {
    // What is stored is the value the lookup returns, not the text as typed. A refused value is
    // cut to 30 characters in the message.
    if (auto known = cabrillo_category_value(category, v)) return *known;
    throw UsageError("--category-" + to_lower_ascii(category) + ": " + v.substr(0, 30) +
                     " is not a Cabrillo CATEGORY-" + category + "; give one of " +
                     cabrillo_category_list(category));
}

// Splits at blanks and commas and joins with single blanks, checking each call. A leading '@' is
// taken off for the check and put back: "k1abc, @n1xyz" gives "K1ABC @N1XYZ".
std::string operators_value(const std::string& v) {
    std::string out, word;
    auto flush = [&] {
        // Two separators in a row end an empty word, which is no error.
        if (word.empty()) return;
        bool host = word[0] == '@';
        std::string call = call_value("--operators", host ? word.substr(1) : word);
        out += (out.empty() ? "" : " ") + std::string(host ? "@" : "") + call;
        word.clear();
    };
    for (char c : v) {
        if (c == ' ' || c == ',')
            flush();
        else
            word += c;
    }
    // The last word has no separator after it and would be lost without this call.
    flush();
    if (out.empty()) throw UsageError("--operators: no call sign given");
    return out;
}

std::string club_value(const std::string& v) {
    bool ok = !v.empty() && v.size() <= 80 && std::all_of(v.begin(), v.end(), [](char c) {
        // The cast makes bytes from 0x80 up large instead of negative; they are refused either
        // way, as are tabs and line ends.
        return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126;
    });
    if (!ok) throw UsageError("--club: up to 80 printable characters");
    return v;
}

int int_value(const std::string& opt, const std::string& v, int lo, int hi) {
    // Nine digits stay below the largest int, so stoi cannot overflow. Signs are no digits, so
    // "-5" is refused here and not by the range.
    if (v.empty() || v.size() > 9 ||
        !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw UsageError(opt + ": not a whole number: " + v);
    int n = std::stoi(v);
    if (n < lo || n > hi)
        throw UsageError(opt + ": " + v + " is out of range " + std::to_string(lo) + " to " +
                         std::to_string(hi));
    return n;
}

void map_value(Options& o, const std::string& v) {
    size_t eq = v.find('=');
    std::string name = v.substr(0, eq);
    // Must come before the value is taken: without '=', eq + 1 would wrap to 0 and the whole text
    // would be read as the band and mode.
    if (eq == std::string::npos || !is_plain_file_name(name))
        throw UsageError("--map: give NAME=BAND,MODE, as --map 6=6,SSB");
    auto bm = parse_band_mode_pair(v.substr(eq + 1));
    if (!bm) throw UsageError("--map " + v + ": " + accepted_band_modes());
    // Added to the list, so each --map on the command line is kept.
    o.read.maps.emplace_back(name, *bm);
}

const std::set<std::string> commands{"cabrillo", "adif", "summary"};

// A name matched by no branch is ignored without a word, so a new option has to be added both here
// and in `valued`. When an option is repeated the last value wins, except for --dir and --map,
// which collect.
void set_option(Options& o, const std::string& name, const std::string& v) {
    if (name == "dir")
        o.dirs.push_back(v);
    else if (name == "output")
        o.output = v;
    else if (name == "call")
        o.station.call = call_value("--call", v);
    else if (name == "class")
        o.station.cls = class_value(v);
    else if (name == "section")
        o.station.section = section_value(v);
    else if (name == "club")
        o.station.club = club_value(v);
    else if (name == "operators")
        o.station.operators = operators_value(v);
    else if (name.rfind("category-", 0) == 0) {
        // 9 is the length of "category-": "category-operator" is stored under "OPERATOR".
        std::string category = to_upper(name.substr(9));
        o.station.categories[category] = category_value(category, v);
    } else if (name == "start-date") {
        o.read.start_date = parse_iso_date(v);
        if (!o.read.start_date) throw UsageError("--start-date: give a date as 2024-06-22");
    } else if (name == "start-time") {
        o.read.start_minute = parse_hhmm(v);
        if (!o.read.start_minute) throw UsageError("--start-time: give a UTC time as 18:00");
    } else if (name == "map")
        map_value(o, v);
    else if (name == "power-mult") {
        o.power_multiplier = int_value("--power-mult", v, 1, 5);
        // The range above lets 3 and 4 through, so they are refused on their own.
        if (o.power_multiplier == 3 || o.power_multiplier == 4)
            throw UsageError("--power-mult: the Field Day multipliers are 1, 2 and 5");
    } else if (name == "bonus")
        o.bonus = int_value("--bonus", v, 0, 100000);
}

// The long options that take a value. parse looks a name up here before it calls set_option; one
// missing from the set is reported as unknown even if set_option has a branch for it.
const std::set<std::string> valued{"dir",
                                   "output",
                                   "call",
                                   "class",
                                   "section",
                                   "club",
                                   "operators",
                                   "category-operator",
                                   "category-assisted",
                                   "category-band",
                                   "category-mode",
                                   "category-power",
                                   "category-station",
                                   "category-transmitter",
                                   "category-time",
                                   "category-overlay",
                                   "start-date",
                                   "start-time",
                                   "map",
                                   "power-mult",
                                   "bonus"};

Options parse(const std::vector<std::string>& args) {
    Options o;
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own index, so the value is not read again as an argument. The value
        // is taken as it stands, even if it begins with a hyphen.
        auto next = [&](const std::string& name) {
            if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
            return args[++i];
        };
        if (!options_done && a == "--") {
            // From here on a leading hyphen means nothing special; only the first "--" is dropped.
            options_done = true;
        } else if (!options_done && a.rfind("--", 0) == 0) {
            std::string name = a.substr(2), value;
            // Cut at the first '=' only, so "--map=6=6,SSB" gives the name "map" and the value
            // "6=6,SSB".
            size_t eq = name.find('=');
            bool inline_value = eq != std::string::npos;
            if (inline_value) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            if (name == "help" || name == "version") {
                if (inline_value) throw UsageError("--" + name + " takes no value");
                (name == "help" ? o.help : o.version) = true;
            } else if (valued.count(name)) {
                // next is called only when no value was attached, or it would swallow the
                // following argument. "--output=" counts as an attached, empty value.
                set_option(o, name, inline_value ? value : next(name));
            } else {
                throw UsageError("unknown option --" + name);
            }
        } else if (!options_done && a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here, since the size test sends it on to be read as a
            // command.
            char f = a[1];
            std::string rest = a.substr(2);
            if (f == 'h' && rest.empty())
                o.help = true;
            else if (f == 'o' || f == 'd') {
                std::string name = f == 'o' ? "output" : "dir";
                // Takes both "-oFILE" and "-o FILE".
                set_option(o, name, rest.empty() ? next(name) : rest);
            } else
                throw UsageError("unknown option " + a);
        } else if (o.command.empty()) {
            if (!commands.count(a)) throw UsageError("unknown command " + a);
            o.command = a;
        } else {
            throw UsageError("unexpected argument " + a);
        }
    }
    return o;
}

// Run after parse, because the three options may come in any order and before or after the
// command.
void require_station(const Options& o) {
    if (o.station.call.empty() || o.station.cls.empty() || o.station.section.empty())
        throw UsageError(o.command + " needs --call, --class and --section");
}

}  // namespace

// The defaults quoted in this text are set elsewhere, in Options and run_export among others, so a
// change there needs one here.
std::string export_help() {
    return R"(Usage: vt-export COMMAND [OPTIONS]
Export the contacts of a Field Day contest folder, or of a club folder (it holds
CLUB.DAT and one folder per station). The folders are only read.

Commands:
  cabrillo  a Cabrillo 3.0 log for ARRL Field Day (needs --call, --class and
            --section)
  adif      an ADIF 3.1 file (.adi) (needs --call, --class and --section)
  summary   contacts per band and mode (and per station), QSO points, score,
            duplicates and the exchanges to check

Options:
  -d, --dir DIR              the contest, station or club folder (default: the
                             current directory); again for each folder to merge,
                             as station folders copied from the laptops
  -o, --output FILE          write FILE instead of standard output; a pipe, a
                             terminal or a device is written in place
      --call CALL            the station's call sign
      --class CLASS          the station's Field Day class, as 3A
      --section SECT         the station's ARRL/RAC section, as NH
      --club NAME            the club (default: the name in CLUB.DAT or
                             ClubName.DAT)
      --operators "C1 C2"    the operators' calls (default: the station's call)
      --category-operator X  CATEGORY-OPERATOR of the Cabrillo header, as
                             MULTI-OP; likewise --category-assisted, -band,
                             -mode, -power, -station, -transmitter, -time and
                             -overlay, each a value of the Cabrillo 3.0 list;
                             -band and -mode default to those of the contacts
                             (ALL or the one band; CW, SSB, FM, DIGI or MIXED)
      --power-mult N         the power multiplier, 1, 2 or 5 (default 1)
      --bonus N              bonus points added to the score (default 0)
      --start-date YYYY-MM-DD
                             the UTC date of the first contact (default: the
                             date on which StarTime.DAT was last written)
      --start-time HH:MM     the UTC start time (default: from StarTime.DAT)
      --map NAME=BAND,MODE   what a band file holds when its name does not say,
                             as --map 6=6,SSB (repeatable)
  -h, --help                 show this help
      --version              show the version

Exit status: 0 every whole record of every band file is in the output (there may
be warnings); 1 the output was written, but a record is missing from it or has a
made-up time (see the warnings); 2 nothing was written.
See vt-export(1) for club folders, the dates and the checks.
)";
}

namespace {

// Every message goes out through here: what it quotes of names and values from outside is
// shown with its control characters escaped.
void say(std::ostream& err, const std::string& message) {
    err << "vt-export: " << shown(message) << "\n";
}

// "1 contact", "2 band files": the closing line is read as a sentence.
std::string counted(size_t n, const std::string& one, const std::string& more) {
    return std::to_string(n) + " " + (n == 1 ? one : more);
}

// Each duplicate whose first contact is in another folder: the same call worked from two
// stations or laptops, or a contact logged in both copies.
void warn_cross_folder_duplicates(const ContestLog& log, const Score& score, std::ostream& err) {
    // The duplicates hold indexes into log.contacts, so `score` must come from this same log with
    // its contacts still in the same order.
    for (const auto& d : score.duplicates) {
        const Contact& a = log.contacts[d.first];
        const Contact& b = log.contacts[d.repeat];
        // Repeats within one folder get no warning here.
        if (a.source->folder == b.source->folder) continue;
        say(err, "warning: " + contact_place(b) + ": " + b.call + " on " + b.band_mode().band.adif +
                     " " + group_name(b.band_mode().mode.group) + " was worked already (" +
                     contact_place(a) + "); listed as a duplicate and not counted");
    }
}

// Lets the format writers fill an ordinary stream. It only borrows the stream, which must outlive
// it, and write reports no error: a failure stays in the stream's state until run_export flushes
// and tests it.
class StreamSink : public Sink {
  public:
    explicit StreamSink(std::ostream& out) : out_(out) {}

  protected:
    void write(std::string_view bytes) override {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::ostream& out_;
};

}  // namespace

int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               std::time_t now) {
    // Prints the message and gives the exit code in one step, so callers can return it directly.
    auto fail = [&](const std::string& msg) {
        say(err, msg);
        return exit_failed;
    };
    Options o;
    try {
        // The arguments are parsed to the end before help is looked at, so an unknown option next
        // to --help is still an error.
        o = parse(args);
        // Help and version never look at a folder, so they work anywhere.
        if (o.help) {
            out << export_help();
            // flush returns the stream, which tests false if any write failed, as on a full disk.
            return out.flush() ? exit_complete : exit_failed;
        }
        if (o.version) {
            out << export_program << " " << vt::version << "\n";
            return out.flush() ? exit_complete : exit_failed;
        }
        if (o.command.empty()) throw UsageError("no command given");
        // A summary can be made without the station's call, class and section.
        if (o.command != "summary") require_station(o);
    } catch (const UsageError& e) {
        say(err, e.what());
        err << "Try 'vt-export --help' for more information.\n";
        return exit_failed;
    }
    if (o.dirs.empty()) o.dirs.push_back(".");

    try {
        FolderSet set = find_folders(o.dirs);
        // Has to be set before read_folders, which is given these options. A summary does without
        // dates, so the note on the start time is left out for it below.
        o.read.dates_needed = o.command != "summary";
        ContestLog log = read_folders(set, o.read);
        if (o.read.dates_needed) say(err, log.start_note);
        for (const auto& n : log.notes) say(err, "note: " + n);
        for (const auto& w : log.warnings) say(err, "warning: " + w);
        // Only a warning, so a section missing from the known list does not stop the export.
        if (!o.station.section.empty() && !known_section(o.station.section))
            say(err, "warning: --section " + o.station.section + " is not an ARRL or RAC section");

        Score score = score_log(log, o.power_multiplier, o.bonus);
        warn_cross_folder_duplicates(log, score, err);
        // The writing is wrapped in a function so that the same code serves standard output and a
        // file. The lambdas hold references to `log`, `score` and `o`, so they must run before
        // this block ends.
        std::function<void(Sink&)> produce;
        if (o.command == "cabrillo") {
            produce = [&](Sink& s) { write_cabrillo(log, o.station, score, s); };
        } else if (o.command == "adif") {
            produce = [&](Sink& s) { write_adif(log, o.station, now, s); };
            // Only ADIF output gets this note. The hint drops the last four characters of the file
            // name to give the NAME that --map expects.
            for (const auto& b : log.sources)
                if (b.band_mode.mode.generic)
                    say(err, "note: " + b.place + " names no exact mode; its ADIF MODE is " +
                                 b.band_mode.mode.adif_mode + " (name it with --map " +
                                 b.name.substr(0, b.name.size() - 4) + "=" +
                                 b.band_mode.band.number + ",MODE)");
        } else {
            produce = [&](Sink& s) { write_summary(log, o.station, score, s); };
        }

        // "-" means standard output, as no option at all does.
        if (o.output.empty() || o.output == "-") {
            StreamSink sink(out);
            produce(sink);
            // Write errors surface here at the latest; without this test a cut-off export would
            // count as complete.
            if (!out.flush()) return fail("cannot write to standard output");
        } else {
            // The contest's own files may be in any folder read, and beside CLUB.DAT.
            std::vector<std::string> folders = o.dirs;
            for (const auto& f : log.folders) folders.push_back(f.path);
            write_output_file(folders, o.output, produce);
            say(err, "wrote " + counted(log.contacts.size(), "contact", "contacts") + " from " +
                         counted(log.sources.size(), "band file", "band files") + " to " +
                         o.output);
        }
        // Checked only after the writing, so an incomplete log still gives its output and differs
        // by the exit code.
        if (!log.complete) {
            say(err, "the output is incomplete: see the warnings above");
            return exit_incomplete;
        }
        return exit_complete;
    } catch (const ExportError& e) {
        // When reading the folders fails, the loops above have not run, so what the error carries
        // is printed here. The error itself comes last.
        for (const auto& n : e.notes) say(err, "note: " + n);
        for (const auto& w : e.warnings) say(err, "warning: " + w);
        return fail(e.what());
    } catch (const Failure& f) {
        // A zero `sys_errno` means there is no system reason to add to the message.
        return fail(f.sys_errno ? std::string(f.what()) + ": " + reason(f.sys_errno) : f.what());
    }
}

}  // namespace vt
