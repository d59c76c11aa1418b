#include <iostream>

#include "club/club_tool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return vt::run_club_tool(args, std::cout, std::cerr);
}
