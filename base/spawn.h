// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting another program, as both programs' print commands, pagers and viewers are started.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace vt {

// Starts `words` (a program looked up on the PATH, then its arguments) with no signal held
// back and the `default_signals` at their default actions, whatever this program does with
// them; `actions`, when given, set up its files. 0 with `pid` set, else the error number.
inline int spawn_program(const std::vector<std::string>& words,
                         std::initializer_list<int> default_signals,
                         const posix_spawn_file_actions_t* actions, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : default_signals) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int err = posix_spawnp(&pid, argv[0], actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return err;
}

}  // namespace vt
