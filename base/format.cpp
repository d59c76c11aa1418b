// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/failure.h"

namespace vt {

long round_half_even(double value) {
    return std::lrint(value);
}

int centred_column(int len) {
    return static_cast<int>(round_half_even(40 - len / 2.0));
}

static std::string pad_left(const std::string& digits, int width) {
    if (static_cast<int>(digits.size()) > width) return "%" + digits;
    return std::string(width - digits.size(), ' ') + digits;
}

static std::string whole(double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(value));
    std::string s = buf;
    if (s == "-0") s = "0";
    return s;
}

std::string using_commas(double value, int width) {
    std::string digits = whole(value);
    bool neg = !digits.empty() && digits[0] == '-';
    if (neg) digits.erase(0, 1);
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    if (neg) out = "-" + out;
    return pad_left(out, width);
}

std::string using_plain(double value, int width) {
    return pad_left(whole(value), width);
}

std::string plain_number(double value) {
    std::string digits;
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        digits = whole(value);
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.7g", value);
        digits = buf;
    }
    if (digits[0] == '-') return digits + " ";
    return " " + digits + " ";
}

std::string two_digits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

int failure_from_errno(int err) {
    switch (err) {
        case ENOENT:
            return failure::file_not_found;
        case ENOSPC:
        case EDQUOT:
            return failure::disk_full;
        case EACCES:
        case EPERM:
        case EROFS:
            return failure::permission_denied;
        // A link out of the folder, a link loop, a name no file system takes.
        case EXDEV:
        case ELOOP:
        case ENAMETOOLONG:
            return failure::bad_file_name;
        default:
            return failure::device_io_error;
    }
}

std::string system_reason(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return "disk full";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "read-only disk";
        case ENOENT:
            return "does not exist";
        case ENOTDIR:
            return "a part of its path is not a folder";
        case EISDIR:
            return "is a folder";
        case EIO:
            return "disk I/O error";
        default:
            break;
    }
    // The system's words, begun in lower case to stand inside a line ("No such device").
    std::string text = std::strerror(err);
    const bool word = text.size() > 1 && text[1] >= 'a' && text[1] <= 'z';
    if (word && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
    return text;
}

std::string failure_detail(const Failure& f) {
    if (f.sys_errno == 0) return f.what();
    return system_reason(f.sys_errno) + ": " + f.what();
}

std::string failure_meaning(int code) {
    switch (code) {
        case failure::illegal_function_call:
            return "illegal function call";
        case failure::overflow:
            return "overflow";
        case 7:
            return "out of memory";
        case failure::device_timeout:
            return "device time-out";
        case failure::device_fault:
            return "device fault";
        case failure::out_of_paper:
            return "out of paper";
        case failure::file_not_found:
            return "file not found";
        case failure::device_io_error:
            return "device I/O error";
        case failure::disk_full:
            return "disk full";
        case failure::input_past_end:
            return "input past end of file";
        case failure::bad_record_number:
            return "bad record number";
        case failure::permission_denied:
            return "permission denied";
        default:
            return "run-time failure";
    }
}

std::string failure_text(const Failure& f) {
    std::string out = "error " + std::to_string(f.code) + " (" + failure_meaning(f.code) + ")";
    const std::string what = f.what();
    // A failure made without words says nothing beyond its number.
    if (what != "failure " + std::to_string(f.code)) out += ": " + what;
    if (f.sys_errno != 0) out += std::string(": ") + std::strerror(f.sys_errno);
    return out;
}

}  // namespace vt
