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
    // "none", and any setting that names no printer: the time-out at once.
    return std::make_unique<NoPrinter>();
}

std::unique_ptr<Printer> make_printer_from_environment() {
    const char* setting = std::getenv("VT_PRINTER");
    return make_printer(setting ? setting : "");
}

}  // namespace vt
