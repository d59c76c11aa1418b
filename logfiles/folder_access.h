// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Read-only access to folders the programs do not own: the club's replicas of other laptops'
// station folders. Nothing here follows a link (but where asked for the club folder itself),
// waits on a FIFO or reads past a bound, so a hostile replica can neither lead a read out of
// the club nor hold it up. The real side is POSIX; the fake machine has a side in memory
// (tests/support/fake_folders.h) whose clock the tests move, so a replica can be changed
// within one tick of the file system's clock on cue, and a sparse terabyte costs nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt {

enum class EntryKind { file, folder, link, other };

// What stat(2) tells of an entry that matters to a reader of replicas.
struct EntryStatus {
    EntryKind kind = EntryKind::other;
    long long size = 0;
    long long mtime_ns = 0;
    long long ctime_ns = 0;
    std::uint64_t inode = 0;
};

struct FolderItem {
    std::string name;
    EntryKind kind = EntryKind::other;  // of the entry itself: a link is a link
};

struct FolderContents {
    EntryStatus folder;               // the folder's own, taken before it was listed
    std::vector<FolderItem> entries;  // as read, without "." and ".."
    bool cut_short = false;           // more entries than asked for
};

struct FileContents {
    EntryStatus status;  // of the file opened
    // Its bytes from the start, one more than the limit at most (a file that grew past the
    // limit while it was read shows so); none when its size was past the limit when opened,
    // or a read failed.
    std::optional<std::string> bytes;
};

class FolderAccess {
  public:
    virtual ~FolderAccess() = default;
    // The entry at `path`; with `follow`, what a link there leads to. Nothing when there is
    // none.
    virtual std::optional<EntryStatus> status(const std::string& path,
                                              bool follow = false) const = 0;
    // The entries of the folder at `path`, at most `max_entries`; with `follow`, a link there
    // leading to a folder is listed too. Nothing when it is no folder or cannot be read.
    virtual std::optional<FolderContents> list(const std::string& path, std::size_t max_entries,
                                               bool follow = false) const = 0;
    // The regular file at `path` (not through a link), read within `limit`. Nothing when it is
    // no regular file or cannot be opened.
    virtual std::optional<FileContents> read(const std::string& path, std::size_t limit) const = 0;
    // Now, on the clock the file system stamps its times by.
    virtual long long now_ns() const = 0;
};

// The machine's own folders.
const FolderAccess& real_folders();

}  // namespace vt
