// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run-time failure, numbered as the programs' error traps expect:
// 5 illegal function call, 6 overflow, 24 device time-out, 25 device fault,
// 27 out of paper, 53 file not found, 57 device I/O error, 61 disk full,
// 62 input past end of file, 64 bad file name (one that leads out of the contest folder or
// names no plain file), 70 permission denied.
#include <cerrno>
#include <stdexcept>
#include <string>

namespace vt {

namespace failure {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int bad_record_number = 63;
inline constexpr int file_not_found = 53;
inline constexpr int device_io_error = 57;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int permission_denied = 70;
}  // namespace failure

struct Failure : std::runtime_error {
    int code;
    int sys_errno;  // the system's reason when a system call failed, else 0
    explicit Failure(int c, const std::string& what = {}, int err = 0)
        : std::runtime_error(what.empty() ? "failure " + std::to_string(c) : what),
          code(c),
          sys_errno(err) {}
};

// Maps an errno value to the failure number the error traps know.
int failure_from_errno(int err);

// Throws the failure errno stands for, about `what`, with the system's reason kept.
[[noreturn]] inline void fail_errno(const std::string& what) {
    const int err = errno;
    throw Failure(failure_from_errno(err), what, err);
}

// The system's reason in a few plain words ("disk full", "permission denied"), for people.
std::string system_reason(int err);

// What failed and why: "disk full: 40-SSB.BND" when the system gave a reason, else the
// failure's own words.
std::string failure_detail(const Failure& f);
// What a failure number means, in a few words ("disk full"); "run-time failure" for one not
// named above.
std::string failure_meaning(int code);
// A failure told in one line for standard error: "error 61 (disk full): 40-SSB.BND: No space
// left on device", the system's reason last when there is one.
std::string failure_text(const Failure& f);

}  // namespace vt
