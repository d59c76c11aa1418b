// A write the disk refuses (full, read-only, no permission, failing) is not a program error:
// the operator is told plainly on row 25, frees space or fixes the folder, and tries again.
// So is a file of the folder that something else has taken the place of.
#include <cerrno>
#include <utility>

#include "base/format.h"
#include "logger/logger.h"

namespace vt {

// What went wrong, and what the operator can do about it.
static std::pair<std::string, std::string> reason_and_hint(const Failure& f) {
    if (f.code == failure::bad_file_name || f.sys_errno == EISDIR)
        return {"File replaced: ", "Put the file back"};
    switch (f.sys_errno) {
        case ENOSPC:
        case EDQUOT:
            return {"Disk full: ", "Free some space"};
        case EROFS:
            return {"Read-only disk: ", "Make it writable"};
        case EACCES:
        case EPERM:
            return {"No permission: ", "Fix its rights"};
        default:
            return {"Disk error: ", "Check the disk"};
    }
}

std::string storage_trouble_text(const Failure& f, const std::string& lost) {
    const auto [why, hint] = reason_and_hint(f);
    // The longest form that fits one row; the hint goes last.
    std::string text = why + lost + ". " + hint + ", then ENTER to retry, ESC to drop";
    if (text.size() > 80) text = why + lost + ". " + hint + ", ENTER retries, ESC drops";
    if (text.size() > 80) text = why + lost + ". ENTER retries, ESC drops";
    return fit(text, 80);
}

static bool is_storage_failure(const Failure& f) {
    // A file of the folder put out of reach while logging (a link out of the folder, a folder
    // or a pipe in its place) is the operator's to put back, as a full disk is to clear.
    if (f.code == failure::bad_file_name) return true;
    return f.sys_errno != 0 && f.sys_errno != ENOENT &&
           (f.code == failure::disk_full || f.code == failure::permission_denied ||
            f.code == failure::device_io_error);
}

bool Logger::write_or_ask(const std::string& lost, const std::function<void()>& write) {
    for (;;) {
        try {
            write();
            return true;
        } catch (const Failure& f) {
            if (!is_storage_failure(f)) throw;
            // Row 25 comes back as it was, also when a function key continues elsewhere.
            TextScreen& s = scr();
            std::array<Cell, 80> row{};
            for (int c = 1; c <= 80; ++c) row[c - 1] = s.cell(25, c);
            const int top = s.window_top(), bottom = s.window_bottom();
            const int fg = s.foreground(), bg = s.background();
            auto restore = [&] {
                s.set_window(1, 25);
                for (int c = 1; c <= 80; ++c) {
                    s.color(row[c - 1].fg, row[c - 1].bg);
                    put(25, c, std::string(1, static_cast<char>(row[c - 1].ch)));
                }
                s.set_window(top, bottom);
                s.color(fg, bg);
            };
            s.set_window(1, 25);
            alert_bar(v_.bright);
            put(25, 1, storage_trouble_text(f, lost));
            s.set_window(top, bottom);
            s.color(fg, bg);
            sounds_.two_tone();
            Key k;
            try {
                do k = con_.wait_key();
                while (k.code != Key::enter && k.code != Key::escape);
            } catch (const ContinueAt&) {
                restore();
                throw;
            }
            restore();
            if (k.code == Key::escape) return false;
        }
    }
}

}  // namespace vt
