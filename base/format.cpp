#include "base/format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "base/failure.h"

namespace vt {

long round_half_even(double value) { return std::lrint(value); }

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

std::string using_plain(double value, int width) { return pad_left(whole(value), width); }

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
        case ENOENT: return failure::file_not_found;
        case ENOSPC:
        case EDQUOT: return failure::disk_full;
        case EACCES:
        case EPERM:
        case EROFS: return failure::permission_denied;
        // A link out of the folder, a link loop, a name no file system takes.
        case EXDEV:
        case ELOOP:
        case ENAMETOOLONG: return failure::bad_file_name;
        default: return failure::device_io_error;
    }
}

}  // namespace vt
