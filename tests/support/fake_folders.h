// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fake machine's folders of replicas: a tree in memory under a root path, changed by the
// test as the replication engine or a hostile laptop would change a disk. Its clock only moves
// when the test moves it, so a change within one tick of the file system's clock is made on
// cue; a file's size is kept apart from its bytes, so a sparse terabyte costs nothing. Paths
// outside the root, and the folders given to `on_disk`, are the real disk's.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logfiles/folder_access.h"

namespace vt::test {

class FakeFolders final : public FolderAccess {
  public:
    // Nothing in memory: every path is the disk's.
    FakeFolders() = default;
    // An empty folder at `root` (an absolute path without a trailing '/').
    explicit FakeFolders(std::string root);

    std::optional<EntryStatus> status(const std::string& path, bool follow) const override;
    std::optional<FolderContents> list(const std::string& path, std::size_t max_entries,
                                       bool follow) const override;
    std::optional<FileContents> read(const std::string& path, std::size_t limit) const override;
    long long now_ns() const override { return now_ns_; }

    const std::string& root() const { return root_; }
    // A folder inside the root whose contents are the disk's (a station's own folder, which the
    // logger writes through the contest folder); it shows in its parent's listing as a folder.
    void on_disk(const std::string& path);

    // The changes, each stamped with the clock as it stands; folders on the way are made.
    // `path` is absolute, inside the root.
    void write(const std::string& path, const std::string& bytes);  // in place, same inode
    // As the replication engine delivers: a new file (a new inode) renamed over the old.
    void replace(const std::string& path, const std::string& bytes);
    // Bytes written at `offset`, the file made when missing and grown as needed; nothing when
    // it is something else than a regular file.
    void write_at(const std::string& path, long long offset, const std::string& bytes);
    // Cut or grown (sparse: the bytes past the old end read as zeros), as truncate(2) does:
    // nothing when it is no regular file.
    void truncate(const std::string& path, long long size);
    void make_folder(const std::string& path);
    void make_link(const std::string& path, const std::string& target);
    void make_fifo(const std::string& path);
    // The entry and all under it; nothing when there is none.
    void remove(const std::string& path);
    // Moves the file times, as touch(1) can: the entry keeps its bytes and inode, its change
    // time moves to now.
    void set_modified(const std::string& path, long long mtime_ns);
    bool exists(const std::string& path) const;
    // The bytes of a regular file as they are; empty when there is none.
    std::string bytes(const std::string& path) const;

    void advance_ns(long long ns) { now_ns_ += ns; }
    void advance(double seconds) { advance_ns(static_cast<long long>(seconds * 1e9)); }
    // The heap its files' bytes take.
    long stored_bytes() const;
    // Changes made since it was made: a reader that only reads leaves this as it is.
    long long changes() const { return changes_; }

  private:
    struct Node {
        EntryKind kind = EntryKind::folder;
        std::string bytes;   // of a file; past its end up to `size` zeros
        long long size = 0;  // of a file
        std::string target;  // of a link
        long long mtime_ns = 0, ctime_ns = 0;
        std::uint64_t inode = 0;
        std::map<std::string, std::unique_ptr<Node>> entries;  // of a folder
    };
    bool in_memory(const std::string& path) const;
    // The node at `path` (absolute, inside the root), links on the way followed, the last one
    // only with `follow`. Null when there is none.
    const Node* find(const std::string& path, bool follow, int depth = 0) const;
    Node* find(const std::string& path, bool follow) {
        return const_cast<Node*>(std::as_const(*this).find(path, follow));
    }
    // The folder that holds `path`, made as needed; and the last name of `path`.
    std::pair<Node*, std::string> parent_of(const std::string& path);
    Node& put(const std::string& path, EntryKind kind);  // a new node in place of any old
    EntryStatus status_of(const Node& n) const;
    void touch(Node& n) {
        n.mtime_ns = n.ctime_ns = now_ns_;
        ++changes_;
    }

    std::string root_;
    std::unique_ptr<Node> tree_ = std::make_unique<Node>();
    std::vector<std::string> on_disk_;
    long long now_ns_ = 1782302400LL * 1000000000LL;  // 2026-06-24 12:00 UTC
    std::uint64_t next_inode_ = 2;
    long long changes_ = 0;
};

}  // namespace vt::test
