// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fake_folders.h"

#include <algorithm>

namespace vt::test {

namespace {

// The names of `rel` between its slashes, empty ones and "." left out.
std::vector<std::string> names_of(std::string_view rel) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // An `at` equal to the size still takes one last, empty name, which is dropped; "/a//b/" gives
    // a and b. A ".." is kept as an ordinary name.
    while (at <= rel.size()) {
        std::size_t end = rel.find('/', at);
        if (end == std::string_view::npos) end = rel.size();
        std::string_view n = rel.substr(at, end - at);
        if (!n.empty() && n != ".") out.emplace_back(n);
        at = end + 1;
    }
    return out;
}

bool under(const std::string& path, const std::string& folder) {
    // The '/' after the prefix is required, so "/r/ab" does not count as under "/r/a".
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

long bytes_under(const auto& node) {
    // Counts capacity and not `size`, so the zeros of a sparse file add nothing.
    long n = static_cast<long>(node.bytes.capacity() + node.target.capacity());
    for (const auto& [name, e] : node.entries) n += bytes_under(*e);
    return n;
}

}  // namespace

long FakeFolders::stored_bytes() const {
    return bytes_under(*tree_);
}

FakeFolders::FakeFolders(std::string root) : root_(std::move(root)) {
    // The root folder takes the first inode, and its touch counts as a change: a new tree starts
    // with changes() at 1, so compare counts taken before and after.
    tree_->inode = next_inode_++;
    touch(*tree_);
}

bool FakeFolders::in_memory(const std::string& path) const {
    // With no root every path belongs to the disk. Folders given to on_disk are cut out of the
    // tree together with all below them.
    if (root_.empty() || !under(path, root_)) return false;
    return std::none_of(on_disk_.begin(), on_disk_.end(),
                        [&](const std::string& d) { return under(path, d); });
}

const FakeFolders::Node* FakeFolders::find(const std::string& path, bool follow, int depth) const {
    // `depth` counts links nested within links, not links along one path: eight levels resolve and
    // a ninth gives null.
    if (depth > 8 || !in_memory(path)) return nullptr;  // a loop of links, or the disk's
    const std::vector<std::string> names = names_of(std::string_view(path).substr(root_.size()));
    const Node* n = tree_.get();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (n->kind != EntryKind::folder) return nullptr;
        auto it = n->entries.find(names[i]);
        if (it == n->entries.end()) return nullptr;
        n = it->second.get();
        // A link in the middle of a path is followed whatever `follow` says, since the names after
        // it need a folder to be looked up in.
        if (n->kind == EntryKind::link && (follow || i + 1 < names.size())) {
            // The target is looked up as a full path from the root, so a relative one finds
            // nothing.
            n = find(n->target, true, depth + 1);
            if (!n) return nullptr;
        }
    }
    return n;
}

EntryStatus FakeFolders::status_of(const Node& n) const {
    EntryStatus s;
    s.kind = n.kind;
    // A link reports the length of its target, as lstat(2) does; folders and fifos report a flat
    // 4096.
    s.size = n.kind == EntryKind::file   ? n.size
             : n.kind == EntryKind::link ? static_cast<long long>(n.target.size())
                                         : 4096;
    s.mtime_ns = n.mtime_ns;
    s.ctime_ns = n.ctime_ns;
    s.inode = n.inode;
    return s;
}

// A link's target outside the memory is the disk's: the one step that reaches there.
std::optional<EntryStatus> FakeFolders::status(const std::string& path, bool follow) const {
    if (!in_memory(path)) return real_folders().status(path, follow);
    // Looked up without following first: find gives null for a target on the disk, so the link
    // itself is needed to see where it points and hand that path over.
    const Node* n = find(path, false);
    if (n && follow && n->kind == EntryKind::link) {
        if (!in_memory(n->target)) return real_folders().status(n->target, true);
        n = find(n->target, true);
    }
    if (!n) return std::nullopt;
    return status_of(*n);
}

std::optional<FolderContents> FakeFolders::list(const std::string& path, std::size_t max_entries,
                                                bool follow) const {
    if (!in_memory(path)) return real_folders().list(path, max_entries, follow);
    const Node* n = find(path, false);
    if (n && follow && n->kind == EntryKind::link) {
        if (!in_memory(n->target)) return real_folders().list(n->target, max_entries, true);
        n = find(n->target, true);
    }
    if (!n || n->kind != EntryKind::folder) return std::nullopt;
    FolderContents out;
    out.folder = status_of(*n);
    for (const auto& [name, e] : n->entries) {
        // Tested before adding, so exactly max_entries entries are not marked as cut short, while
        // one more is. Entries come in name order, from the map.
        if (out.entries.size() == max_entries) {
            out.cut_short = true;
            break;
        }
        out.entries.push_back({name, e->kind});
    }
    return out;
}

std::optional<FileContents> FakeFolders::read(const std::string& path, std::size_t limit) const {
    if (!in_memory(path)) return real_folders().read(path, limit);
    const Node* n = find(path, false);
    // A link as the last name is not followed here and reads as nothing.
    if (!n || n->kind != EntryKind::file) return std::nullopt;
    FileContents out{status_of(*n), std::nullopt};
    // Checked against the full size before any zeros are filled in, so a sparse file over the
    // limit returns its status without bytes and is never built in memory.
    if (static_cast<unsigned long long>(n->size) <= limit) {
        std::string b = n->bytes;
        b.resize(static_cast<std::size_t>(n->size), '\0');
        out.bytes = std::move(b);
    }
    return out;
}

void FakeFolders::on_disk(const std::string& path) {
    // Made before the path is listed: once listed, in_memory refuses it and the folder would never
    // appear in its parent.
    make_folder(path);
    on_disk_.push_back(path);
}

std::pair<FakeFolders::Node*, std::string> FakeFolders::parent_of(const std::string& path) {
    // The root has no parent, so it cannot be replaced or removed.
    if (!in_memory(path) || path == root_) return {nullptr, {}};
    std::vector<std::string> names = names_of(std::string_view(path).substr(root_.size()));
    if (names.empty()) return {nullptr, {}};
    const std::string last = names.back();
    names.pop_back();
    Node* n = tree_.get();
    for (const auto& name : names) {
        // The lookup itself adds an empty slot for a missing name, and it must be filled before
        // anyone walks the entries. A file or link on the way ends the walk with no parent, as
        // links are not followed here.
        auto& slot = n->entries[name];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->inode = next_inode_++;
            touch(*slot);
            touch(*n);
        }
        n = slot.get();
        if (n->kind != EntryKind::folder) return {nullptr, {}};
    }
    return {n, last};
}

FakeFolders::Node& FakeFolders::put(const std::string& path, EntryKind kind) {
    static Node nowhere;  // for a path no folder can hold: the change goes nowhere
    auto [parent, name] = parent_of(path);
    // Cleared on each use, so nothing written to it earlier is seen by the next caller.
    if (!parent) return nowhere = Node{};
    auto& slot = parent->entries[name];
    // The old node goes with all under it, and pointers to it die here. The new one has its own
    // inode, which is how replace differs from write.
    slot = std::make_unique<Node>();
    slot->kind = kind;
    slot->inode = next_inode_++;
    touch(*slot);
    touch(*parent);
    return *slot;
}

void FakeFolders::write(const std::string& path, const std::string& bytes) {
    Node* n = find(path, false);
    // An existing link is left alone too, and its target is not written.
    if (n && n->kind != EntryKind::file) return;
    if (!n) n = &put(path, EntryKind::file);
    n->bytes = bytes;
    n->size = static_cast<long long>(bytes.size());
    touch(*n);
}

void FakeFolders::replace(const std::string& path, const std::string& bytes) {
    const Node* old = find(path, false);
    if (old && old->kind == EntryKind::folder) {
        // rename(2) of a file over a folder fails; the temporary file came and went.
        if (auto [parent, name] = parent_of(path); parent) touch(*parent);
        return;
    }
    // put has already stamped the new node and its folder, so no further touch is needed. A link
    // at `path` is itself replaced.
    Node& n = put(path, EntryKind::file);
    n.bytes = bytes;
    n.size = static_cast<long long>(bytes.size());
}

void FakeFolders::write_at(const std::string& path, long long offset, const std::string& bytes) {
    Node* n = find(path, false);
    if (n && n->kind != EntryKind::file) return;
    if (!n) n = &put(path, EntryKind::file);
    const auto at = static_cast<std::size_t>(offset);
    // Fills with zeros up to `at` only; the replace below then overwrites what overlaps and
    // appends the rest. "abcd" with "XYZ" at 3 stays 4 long here, then one byte is replaced by
    // three: "abcXYZ".
    if (n->bytes.size() < at + bytes.size())
        n->bytes.resize(std::max<std::size_t>(at, n->bytes.size()), '\0');
    n->bytes.replace(at, std::min(bytes.size(), n->bytes.size() - at), bytes);
    // The size may already lie beyond the stored bytes, in a sparse file, and a write inside it
    // must not shorten it.
    n->size = std::max(n->size, static_cast<long long>(at + bytes.size()));
    touch(*n);
}

void FakeFolders::truncate(const std::string& path, long long size) {
    // Follows a link at the end of the path, unlike the writes above.
    Node* n = find(path, true);
    if (!n || n->kind != EntryKind::file) return;
    // Cutting drops the stored bytes, so growing the file again shows zeros there and not the old
    // content. Growing moves only `size`.
    if (static_cast<long long>(n->bytes.size()) > size)
        n->bytes.resize(static_cast<std::size_t>(size));
    n->size = size;
    touch(*n);
}

void FakeFolders::make_folder(const std::string& path) {
    if (!find(path, false)) put(path, EntryKind::folder);
}

void FakeFolders::make_link(const std::string& path, const std::string& target) {
    put(path, EntryKind::link).target = target;
}

void FakeFolders::make_fifo(const std::string& path) {
    put(path, EntryKind::other);
}

void FakeFolders::remove(const std::string& path) {
    auto [parent, name] = parent_of(path);
    // erase gives 0 for a missing name, and the folder's times then stay as they are.
    if (parent && parent->entries.erase(name)) touch(*parent);
}

void FakeFolders::set_modified(const std::string& path, long long mtime_ns) {
    if (Node* n = find(path, false)) {
        // touch sets both times to now, so it has to come before the wanted modification time is
        // stored.
        touch(*n);
        n->mtime_ns = mtime_ns;
    }
}

bool FakeFolders::exists(const std::string& path) const {
    return find(path, false) != nullptr;
}

std::string FakeFolders::bytes(const std::string& path) const {
    const Node* n = find(path, false);
    if (!n || n->kind != EntryKind::file) return {};
    std::string b = n->bytes;
    // At most 16 MiB (1 << 24) is given back, so asking for a sparse terabyte does not allocate
    // it; a longer file comes back cut.
    b.resize(static_cast<std::size_t>(std::min<long long>(n->size, 1 << 24)), '\0');
    return b;
}

}  // namespace vt::test
