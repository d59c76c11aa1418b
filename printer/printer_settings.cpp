#include "printer/printer.h"

namespace vt {

std::unique_ptr<Printer> make_printer_from_environment() { return std::make_unique<NoPrinter>(); }

}  // namespace vt
