// SPDX-License-Identifier: GPL-3.0-or-later
// Which printer the operator chose: VT_PRINTER, or the first line printer that can be written.
#include <unistd.h>

#include <cstdlib>

#include "printer/printer.h"

namespace vt {

static std::unique_ptr<Printer> first_line_printer() {
    static const char* const candidates[] = {"/dev/usb/lp0", "/dev/usb/lp1", "/dev/usb/lp2",
                                             "/dev/usb/lp3", "/dev/lp0",     "/dev/lp1",
                                             "/dev/lp2",     "/dev/lp3"};
    for (const char* path : candidates)
        if (::access(path, W_OK) == 0) return std::make_unique<DevicePrinter>(path);
    return std::make_unique<NoPrinter>();
}

std::unique_ptr<Printer> make_printer(std::string_view setting) {
    if (setting.empty()) return first_line_printer();
    auto colon = setting.find(':');
    std::string_view kind = setting.substr(0, colon);
    std::string_view rest = colon == std::string_view::npos ? "" : setting.substr(colon + 1);
    if (kind == "device" && !rest.empty())
        return std::make_unique<DevicePrinter>(std::string(rest));
    if (kind == "file" && !rest.empty()) return std::make_unique<FilePrinter>(std::string(rest));
    if (kind == "spool") {
        auto words = split_command_words(rest);
        if (!words.empty()) return std::make_unique<SpoolPrinter>(std::move(words));
    }
    // "none", and any setting that names no printer: the time-out at once. A setting meant
    // to name one (a typo, a device path without "device:") is told, not silently none.
    if (setting == "none") return std::make_unique<NoPrinter>();
    const std::string suffix = " is no printer: use device:, file:, spool: or none";
    const size_t room = 80 - 11 - suffix.size();  // the text stands on one screen row
    std::string shown;
    for (char c : setting.substr(0, setting.size() > room ? room - 3 : room))
        shown += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    if (setting.size() > room) shown += "...";
    return std::make_unique<NoPrinter>("VT_PRINTER=" + shown + suffix);
}

std::unique_ptr<Printer> make_printer_from_environment() {
    const char* setting = std::getenv("VT_PRINTER");
    return make_printer(setting ? setting : "");
}

}  // namespace vt
