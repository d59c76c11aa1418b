// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One logger per contest folder: an exclusive lock on a file in the folder, held for the whole
// run. The kernel drops it when the process ends, however it ends, so no lock is ever stale.
// Handing over to another program in this one's place keeps it: the open lock is inherited
// across exec and named in the environment, and the next logger takes it up.
#include <optional>
#include <string>
#include <string_view>

namespace vt {

inline const char* const folder_lock_file = ".vt-lock";

class FolderLock {
  public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Why the lock was not taken: another program holds it (`in_use`, and `text` says who, as
    // "VT-COLOR, process 1234 on host shack"), or the lock file cannot be made or locked
    // (`text` names the file and the reason). A run never goes on without the lock.
    struct Refusal {
        bool in_use = false;
        std::string text;
    };
    // Takes the lock of `folder` for `program`; nothing when it is taken. A lock file that is
    // a symbolic link leading nowhere is replaced by a plain one (removing a link loses
    // nothing, and no program locks through one); any other link, or anything but a plain
    // file, is refused.
    std::optional<Refusal> acquire(const std::string& folder, std::string_view program);
    bool held() const { return fd_ >= 0; }
    // This program is about to be replaced by another: the lock stays open past this object,
    // for the exec to carry it on. The process ending drops it as ever.
    void hand_over() { handed_over_ = true; }

  private:
    int fd_ = -1;
    bool handed_over_ = false;
};

// At the start of every program: a lock handed on by the program before is kept from the
// children it starts (a print command, a pager), which must not hold it after it ends.
void adopt_inherited_folder_lock();
// Just before starting another program in this one's place: the lock goes with it.
void pass_folder_lock_on_exec();

}  // namespace vt
