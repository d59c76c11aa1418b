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

    // Takes the lock of `folder` for `program`. Nothing when it is taken (or when the folder
    // cannot hold a lock file at all, as read-only media, where nothing can be written
    // anyway); otherwise who holds it, as "VT-COLOR, process 1234 on host shack".
    std::optional<std::string> acquire(const std::string& folder, std::string_view program);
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
