// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/real_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/fd_io.h"
#include "base/spawn.h"
#include "logfiles/contest_dir.h"
#include "printer/printer.h"
#include "screen/cp437.h"
#include "screen/terminal_locale.h"

namespace vt {
namespace fs = std::filesystem;

namespace {

// Length of the well-formed UTF-8 character at `i`, 0 when there is none.
size_t utf8_char(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

bool is_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8_char(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Waits for one key press without echo; false when the terminal is gone. The wait sleeps in
// bounded polls.
std::optional<char> read_key(int in_fd) {
    termios saved{};
    bool tty = ::tcgetattr(in_fd, &saved) == 0;
    if (tty) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(in_fd, TCSANOW, &raw);
    }
    std::optional<char> key;
    for (;;) {
        pollfd p{in_fd, POLLIN, 0};
        const int n = retrying([&] { return ::poll(&p, 1, 1000); });
        if (n == 0) continue;
        char buf[32];
        const ssize_t got = n > 0 ? read_retrying(in_fd, buf, sizeof buf) : -1;
        if (got > 0) key = buf[0];
        break;
    }
    if (tty) ::tcsetattr(in_fd, TCSANOW, &saved);
    return key;
}

// Runs a program with its arguments on the terminal and waits for it, as system() would:
// SIGINT and SIGQUIT from the keyboard go to the program, not to us. False when it could
// not be started.
bool run_and_wait(const std::vector<std::string>& words) {
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int);
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = -1;
    const int err = spawn_program(words, {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP}, nullptr, pid);
    if (err == 0) {
        int status = 0;
        waitpid_retrying(pid, &status);
    }
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    return err == 0;
}

std::string self_folder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}

// A copy of the file that a pager shows as it should look: the PC character set turned into
// UTF-8. Removed when done.
class ShownCopy {
  public:
    explicit ShownCopy(const std::string& text) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vt-text-XXXXXX";
        std::string tmpl;
        const int fd = mkstemp_retrying(pattern, tmpl);
        if (fd < 0) return;
        const bool whole = write_all(fd, text) == text.size();
        ::close(fd);
        // A copy cut short (a full /tmp) is not shown: the pager gets the file itself.
        if (!whole) {
            unlink_retrying(tmpl);
            return;
        }
        path_ = tmpl;
    }
    ~ShownCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    ShownCopy(const ShownCopy&) = delete;
    ShownCopy& operator=(const ShownCopy&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace

std::string printable_text(std::string_view text, bool utf8_terminal) {
    bool utf8 = is_utf8(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) {
            ++i;  // the CR of a CR LF line end
            continue;
        }
        if (utf8 && c >= 0x80) {
            size_t n = utf8_char(text, i);
            // C1 controls (U+0080-U+009F) would be taken as escape sequences by some terminals.
            bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (c1)
                out += '?';
            else
                out.append(text.substr(i, n));
            i += n;
            continue;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (utf8_terminal) {
            cp437::append_utf8(out, c);
        } else {
            out += cp437::ascii_fallback(c);
        }
        ++i;
    }
    return out;
}

void page_text(std::string_view text, int in_fd, int out_fd, int rows) {
    std::string shown = printable_text(text, locale_is_utf8());
    // Lines longer than the screen are cut into screen rows, so that a page is a page.
    std::vector<std::string> lines;
    std::istringstream in(shown);
    for (std::string line; std::getline(in, line);) {
        do {
            size_t cut = 0;
            for (int col = 0; cut < line.size() && col < 80; ++col) {
                size_t n = utf8_char(line, cut);
                cut += n == 0 ? 1 : n;
            }
            lines.push_back(line.substr(0, cut));
            line.erase(0, cut);
        } while (!line.empty());
    }
    size_t at = 0;
    for (;;) {
        std::string page;
        for (int r = 0; r < rows && at < lines.size(); ++r) page += lines[at++] + "\r\n";
        bool last = at >= lines.size();
        page += last ? "-- End -- press any key" : "-- More -- any key goes on, q quits";
        write_all(out_fd, page);
        auto key = read_key(in_fd);
        write_all(out_fd, "\r\x1b[K");
        if (last || !key || *key == 'q' || *key == 'Q' || *key == 27) return;
    }
}

RealPrograms::RealPrograms(std::function<void()> suspend, std::function<void()> resume, int in_fd,
                           int out_fd)
    : suspend_(std::move(suspend)), resume_(std::move(resume)), in_fd_(in_fd), out_fd_(out_fd) {}

std::vector<std::string> program_folders(const std::string& exe_dir, std::string_view path_env,
                                         const std::string& cwd) {
    std::vector<std::string> out;
    // The running program's own folder counts even when it is the current one: the operator
    // put the programs there.
    if (!exe_dir.empty()) out.push_back(exe_dir);
    std::error_code ec;
    while (!path_env.empty()) {
        size_t colon = path_env.find(':');
        std::string entry(path_env.substr(0, colon));
        path_env = colon == std::string_view::npos ? "" : path_env.substr(colon + 1);
        if (entry.empty() || entry[0] != '/') continue;
        if (fs::equivalent(entry, cwd, ec)) continue;
        out.push_back(entry);
    }
    return out;
}

std::optional<std::string> find_program(std::string_view name,
                                        const std::vector<std::string>& folders) {
    if (!is_plain_file_name(name)) return std::nullopt;
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::string> matches;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string file = it->path().filename().string();
            if (!iequals(file, name)) continue;
            std::string full = it->path().string();
            struct stat st {};
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(full.c_str(), X_OK) == 0)
                matches.push_back(file);
        }
        if (matches.empty()) continue;
        std::sort(matches.begin(), matches.end());
        auto exact = std::find(matches.begin(), matches.end(), name);
        return (fs::path(folder) / (exact != matches.end() ? *exact : matches.front())).string();
    }
    return std::nullopt;
}

std::optional<std::string> RealPrograms::locate(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    return find_program(name, program_folders(self_folder(), path ? path : "", cwd));
}

void RealPrograms::show_text_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string text;
    bool readable = static_cast<bool>(f);
    if (readable) {
        std::ostringstream ss;
        ss << f.rdbuf();
        text = ss.str();
    } else {
        text = "Cannot open " + path + "\n";
    }
    if (suspend_) suspend_();
    bool shown = false;
    if (readable) {
        // A pager gets a copy in UTF-8 when the file is in the PC character set.
        std::optional<ShownCopy> copy;
        std::string file = path;
        if (locale_is_utf8() && !is_utf8(text)) {
            copy.emplace(printable_text(text, true));
            if (!copy->path().empty()) file = copy->path();
        }
        const char* pager = std::getenv("PAGER");
        auto words = split_command_words(pager ? pager : "");
        if (!words.empty()) {
            words.push_back(file);
            shown = run_and_wait(words);
        }
        if (!shown && run_and_wait({"more", file})) {
            // more ends by itself at the end of the file: let the operator read the last page.
            write_all(out_fd_, "-- End -- press any key");
            read_key(in_fd_);
            write_all(out_fd_, "\r\x1b[K");
            shown = true;
        }
    }
    if (!shown) page_text(text, in_fd_, out_fd_);
    if (resume_) resume_();
}

}  // namespace vt
