#include "platform/real_machine.h"
#include "sorter/sorter.h"

int main() {
    return vt::run_on_terminal([](vt::Platform& p) { vt::Sorter(p).run(); });
}
