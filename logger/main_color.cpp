#include "logger/logger.h"
#include "platform/real_machine.h"

int main() {
    return vt::run_on_terminal([](vt::Platform& p) { vt::Logger(p, vt::color_variant()).run(); });
}
