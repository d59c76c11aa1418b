// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfiles/log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/failure.h"
#include "base/fd_io.h"

namespace vt {

bool is_band_file_name(std::string_view name) {
    if (name.size() < 5 || name.size() > 12) return false;
    if (!iequals(name.substr(name.size() - 4), ".BND")) return false;
    const std::string_view base = name.substr(0, name.size() - 4);
    if (base[0] < '0' || base[0] > '9') return false;
    for (char c : base) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-') return false;
    }
    return leading_number(base) != 0;
}

std::string ContactRecord::bytes() const {
    return fit(call, call_width) + fit(section, class_width) + fit(time, time_width);
}

ContactRecord ContactRecord::from_bytes(std::string_view b) {
    std::string s = fit(b, record_size);
    return {s.substr(0, 8), s.substr(8, 9), s.substr(17, 5)};
}

ContactRecord make_record(std::string_view call, std::string_view section, std::string_view time) {
    return {fit(call, call_width), fit(section, class_width), fit(time, time_width)};
}

BandFile::BandFile(const ContestDir& dir, std::string_view name)
    : name_(name), folder_(dir.path()) {
    if (!is_plain_file_name(name)) throw Failure(failure::bad_file_name, "bad file name");
    const std::string entry = dir.find(name).value_or(std::string(name));
    // O_NONBLOCK: a pipe put in the file's place must not hang the program (it is refused
    // below); on a file it changes nothing.
    fd_ = dir.open_file(entry, O_RDWR | O_NONBLOCK);
    // A log on read-only media can still be read; a write to it then fails as it should.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        read_only_reason_ = errno;
        fd_ = dir.open_file(entry, O_RDONLY | O_NONBLOCK);
    }
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = dir.open_file(entry, O_RDWR | O_CREAT | O_EXCL, 0644);
        if (fd_ >= 0) created_ = true;
    }
    if (fd_ < 0 && errno == EISDIR) throw Failure(failure::bad_file_name, name_ + " is a folder");
    if (fd_ < 0) fail_errno(std::string(name));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        throw Failure(failure::bad_file_name, std::string(name) + " is no file");
    }
    // A new band file's name reaches the disk before the band's screen stands, or a power cut
    // could lose the file with its first contacts (a file system without a journal). One that
    // cannot be made durable is taken back, so that opening it again makes it again.
    if (created_) {
        if (const int err = sync_folder(folder_)) {
            close();
            unlink_retrying(folder_ + "/" + entry);
            errno = err;
            fail_errno(std::string(name));
        }
    }
}

BandFile::~BandFile() {
    close();
}

void BandFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long long BandFile::size_bytes() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail_errno(name_);
    return st.st_size;
}

int BandFile::record_count() const {
    return static_cast<int>(size_bytes() / record_size);
}

ContactRecord BandFile::read_record(int n) const {
    if (n < 1) throw Failure(failure::bad_record_number, "bad record number");
    char buf[record_size];
    const ssize_t got =
        pread_retrying(fd_, buf, record_size, static_cast<off_t>(n - 1) * record_size);
    if (got < 0) fail_errno(name_);
    if (got < record_size) throw Failure(failure::input_past_end, "input past end of " + name_);
    return ContactRecord::from_bytes(std::string_view(buf, record_size));
}

int BandFile::append_record(const ContactRecord& r) {
    const int n = record_count() + 1;
    put_record(n, r, size_bytes());
    return n;
}

void BandFile::write_record(int n, const ContactRecord& r) {
    const long long old_size = size_bytes();
    if (n < 1 || n > old_size / record_size)
        throw Failure(failure::bad_record_number,
                      "no record " + std::to_string(n) + " in " + name_);
    put_record(n, r, old_size);
}

void BandFile::put_record(int n, const ContactRecord& r, long long old_size) {
    std::string b = r.bytes();
    off_t at = static_cast<off_t>(n - 1) * record_size;
    // A record that could not be written whole must leave nothing behind: a new record is cut
    // back off the end, so the file ends with whole records only.
    auto undo_and_fail = [&](int err) {
        if (at >= old_size - old_size % record_size) ftruncate_retrying(fd_, at);
        errno = err;
        fail_errno(name_);
    };
    if (write_all(fd_, b, at) < b.size()) {
        const int err = errno;
        // A write that took nothing: no room.
        undo_and_fail(err == 0 ? ENOSPC : err == EBADF ? read_only_reason_ : err);
    }
    // The contact must survive a power cut the moment its number moves on.
    if (fsync_retrying(fd_, true) != 0) undo_and_fail(errno);
    created_ = false;
}

void BandFile::truncate_records(int n) {
    if (n < 0 || n > record_count())
        throw Failure(failure::bad_record_number,
                      "no record " + std::to_string(n) + " in " + name_);
    if (ftruncate_retrying(fd_, static_cast<off_t>(n) * record_size) != 0) {
        if (errno == EBADF || errno == EINVAL) errno = read_only_reason_;
        fail_errno(name_);
    }
    if (fsync_retrying(fd_, true) != 0) fail_errno(name_);
}

std::string state_number_text(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(static_cast<float>(value)));
    std::string s = buf;
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

void write_state_text(const ContestDir& dir, std::string_view file, std::string_view text) {
    std::string body = "\"" + std::string(text) + "\"\r\n";
    dir.replace(file, body);
}

void write_state_number(const ContestDir& dir, std::string_view file, double value) {
    dir.replace(file, state_number_text(value) + "\r\n");
}

// One text item from `pos`: leading blanks dropped; quoted runs to the closing quote; otherwise
// to a comma or the end of the line.
static std::string read_item(std::string_view all, size_t& pos) {
    while (pos < all.size() && all[pos] == ' ') ++pos;
    std::string item;
    if (pos < all.size() && all[pos] == '"') {
        ++pos;
        while (pos < all.size() && all[pos] != '"' && all[pos] != '\r' && all[pos] != '\n')
            item += all[pos++];
        if (pos < all.size() && all[pos] == '"') ++pos;
        while (pos < all.size() && all[pos] != ',' && all[pos] != '\n') ++pos;
    } else {
        while (pos < all.size() && all[pos] != ',' && all[pos] != '\r' && all[pos] != '\n')
            item += all[pos++];
        while (!item.empty() && item.back() == ' ') item.pop_back();
    }
    if (pos < all.size() && all[pos] == ',')
        ++pos;
    else {
        if (pos < all.size() && all[pos] == '\r') ++pos;
        if (pos < all.size() && all[pos] == '\n') ++pos;
    }
    return item;
}

std::vector<std::string> state_items(std::string_view text) {
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < text.size()) items.push_back(read_item(text, pos));
    return items;
}

std::string read_state_item(const ContestDir& dir, std::string_view file) {
    std::string all = dir.read_all(file);
    if (all.empty()) throw Failure(failure::input_past_end, std::string(file) + " is empty");
    size_t pos = 0;
    return read_item(all, pos);
}

double leading_number(std::string_view text) {
    std::string s(text);
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    std::string num;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) num += s[i++];
    bool dot = false;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == '.' && !dot))) {
        if (s[i] == '.') dot = true;
        num += s[i++];
    }
    if (num.empty() || num == "-" || num == "+" || num == ".") return 0;
    return std::strtod(num.c_str(), nullptr);
}

double read_state_number(const ContestDir& dir, std::string_view file) {
    return leading_number(read_state_item(dir, file));
}

std::string ListingEntry::name() const {
    return fit(line, 8);
}

long long ListingEntry::size() const {
    if (line.size() <= 12) return 0;
    return static_cast<long long>(leading_number(line.substr(12, 10)));
}

std::vector<ListingEntry> BandListing::entries() const {
    std::vector<ListingEntry> out;
    for (size_t i = 4; i + 1 < items.size(); ++i) out.push_back({items[i]});
    return out;
}

std::string BandListing::directory() const {
    if (lines.size() < 3) return "";
    const std::string& line = lines[2];
    const size_t from = line.find_first_not_of(' ');
    if (from == std::string::npos || line.size() < from + 14) return "";
    return line.substr(from + 14);
}

bool BandListing::well_formed() const {
    return items.size() >= 5 && items[0].empty() && items[1].rfind("Volume in drive", 0) == 0 &&
           items[2].rfind("Directory of", 0) == 0 &&
           items.back().find(" File(s) ") != std::string::npos;
}

BandListing parse_band_listing(std::string_view all) {
    BandListing out;
    // One item per line: what follows a comma on a line is no item of its own, so a comma in
    // the folder's name cannot push the band lines down.
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find_first_of("\r\n", start);
        if (end == std::string::npos) end = all.size();
        const std::string_view line(all.data() + start, end - start);
        size_t pos = 0;
        out.lines.emplace_back(line);
        out.items.push_back(read_item(line, pos));
        start = end;
        if (start < all.size() && all[start] == '\r') ++start;
        if (start < all.size() && all[start] == '\n') ++start;
    }
    return out;
}

namespace {

// A band file is listed only when its line reads back as its name: an item ends at a comma,
// drops its leading blanks and takes a leading quote for the start of a quoted text.
bool listable_band_name(std::string_view base) {
    return !base.empty() && base.size() <= 8 && is_plain_file_name(base) &&
           base.find(',') == std::string_view::npos && base[0] != ' ' && base[0] != '"';
}

// The folder on one line of the listing: a line break or another control character in its
// name shows as '?'.
std::string folder_line_text(std::string path) {
    for (char& c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return path;
}

}  // namespace

BandListing read_band_listing(const ContestDir& dir, std::string_view file) {
    return parse_band_listing(dir.read_all(file));
}

std::string make_band_listing(const ContestDir& dir) {
    std::string out = "\r\n Volume in drive C is FIELD DAY\r\n Directory of  " +
                      folder_line_text(dir.absolute_path()) + "\r\n\r\n";
    long long total = 0;
    int files = 0;
    for (auto& name : dir.names_with_extension("BND")) {
        std::string base = name.substr(0, name.size() - 4);
        if (!listable_band_name(base)) continue;
        auto info = dir.info(name);
        if (!info) continue;
        char line[80];
        tm t{};
        time_t mt = info->modified;
        gmtime_r(&mt, &t);
        std::snprintf(line, sizeof line, "%-8s BND%9lld %02d-%02d-%02d  %02d:%02d\r\n",
                      to_upper(base).c_str(), info->size, t.tm_mon + 1, t.tm_mday, t.tm_year % 100,
                      t.tm_hour, t.tm_min);
        out += line;
        total += info->size;
        ++files;
    }
    char summary[80];
    std::snprintf(summary, sizeof summary, "%9d File(s) %12lld bytes\r\n", files, total);
    out += summary;
    return out;
}

void write_band_listing(const ContestDir& dir, std::string_view file) {
    dir.replace(file, make_band_listing(dir));
}

// "HH:MM" as seconds of the day; none when it is not a time.
static std::optional<int> record_time(const std::string& t) {
    auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return std::nullopt;
    const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > 23 || m > 59) return std::nullopt;
    return h * 3600 + m * 60;
}

std::optional<RebuiltStart> start_from_first_contacts(const ContestDir& dir, long clock_offset) {
    constexpr long day = 24L * 3600;
    std::optional<RebuiltStart> best;
    for (const auto& name : dir.names_with_extension("BND")) {
        std::optional<int> first;
        std::optional<FileInfo> info;
        try {
            BandFile f(dir, name);
            if (f.record_count() == 0) continue;
            first = record_time(f.read_record(1).time);
            info = dir.info(name);
        } catch (const Failure&) {
            continue;  // a file that cannot be read has no contacts to count here
        }
        if (!first || !info) continue;
        // The last change by the logger's clock, the clock the records were stamped by.
        const long long changed = static_cast<long long>(info->modified) + clock_offset;
        long long at = changed - ((changed % day) + day) % day + *first;
        if (at > changed) at -= day;
        const std::time_t system = static_cast<std::time_t>(at - clock_offset);
        if (!best || system < best->system_time) best = RebuiltStart{double(*first), system};
    }
    return best;
}

}  // namespace vt
