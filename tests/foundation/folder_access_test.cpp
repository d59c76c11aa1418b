// SPDX-License-Identifier: GPL-3.0-or-later
// The two sides of the replicas' folders: the disk's, and the fake machine's in memory, which
// the club's tests and its fuzz target stand on. The same changes made on both must look the
// same through the interface, or a test in memory proves nothing of the disk.
#include "logfiles/folder_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "logfiles/club_layout.h"
#include "tests/support/fake_folders.h"
#include "tests/support/fake_machine.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using test::FakeFolders;
using test::TempDir;

// What a reader of replicas sees of `name` in `folder`, and what changed since `before`.
std::string seen(const FolderAccess& f, const std::string& folder, const std::string& name,
                 const std::optional<EntryStatus>& before, long long folder_mtime_before) {
    // Raw inode numbers and times differ between the two sides, so the text only says whether they
    // changed. Whatever goes into it must be comparable between a disk and memory.
    const std::string path = folder + "/" + name;
    std::string out;
    const auto kind = [](const std::optional<EntryStatus>& s) {
        if (!s) return std::string("none");
        // Indexed by the value of EntryKind, so the order here must follow the enum's.
        const char* const names[] = {"file", "folder", "link", "other"};
        return std::string(names[static_cast<int>(s->kind)]);
    };
    // Asked twice, first about the entry itself and then about what it leads to, so a link to a
    // file gives "link -> file".
    const auto st = f.status(path, false);
    out += kind(st) + " -> " + kind(f.status(path, true));
    // Only a file's size is compared; a folder's depends on the file system.
    if (st && st->kind == EntryKind::file) out += " size " + std::to_string(st->size);
    // An entry just made has no status before, and one just removed has none now; in both cases
    // there is nothing to compare.
    if (st && before) {
        out += st->inode == before->inode ? " same inode" : " new inode";
        if (st->kind != EntryKind::link)
            out += st->mtime_ns == before->mtime_ns ? " same time" : " new time";
    }
    // At most 64 bytes are asked for. A result without bytes means the file is larger, as the
    // sparse terabyte is; no result at all adds nothing to the text.
    if (const auto r = f.read(path, 64))
        out += r->bytes ? " reads \"" + *r->bytes + "\"" : " too large";
    // Making, renaming or removing an entry changes the folder's time, while writing a file in
    // place does not. The folder itself must exist, as its status is used unchecked.
    out += f.status(folder, false)->mtime_ns == folder_mtime_before ? "; folder as it was"
                                                                    : "; folder changed";
    const auto listing = f.list(folder, 100, false);
    out += "; listed:";
    std::vector<std::string> names;
    // Only the kind is filled in, enough for the lambda above. Name and kind are joined without a
    // blank, as in "A.BNDfile", and sorted below because a disk lists its entries in no fixed
    // order.
    for (const auto& e : listing->entries) names.push_back(e.name + kind(EntryStatus{e.kind}));
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out += " " + n;
    return out;
}

TEST(FolderAccess, TheFakeSideInMemorySeesWhatTheDiskSees) {
    TempDir disk;
    FakeFolders mem("/club");
    const std::string d = disk.path() + "/STN2", m = "/club/STN2";
    fs::create_directory(d);
    mem.make_folder(m);
    // D.BND is a folder on both sides from the start; the two steps near the end that must fail on
    // a folder depend on it.
    fs::create_directory(d + "/D.BND");
    mem.make_folder(m + "/D.BND");
    // The name is the entry watched through the step; both functions get their own side's folder
    // and must make the same change in it.
    struct Step {
        const char* what;
        const char* name;
        std::function<void(const std::string& folder)> on_disk;
        std::function<void(const std::string& folder)> in_memory;
    };
    // Truncates and writes in place, so an existing file keeps its inode; replace below gives it a
    // new one.
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    };
    // With the error code the rename does not throw when the target is a folder. The temporary
    // file is then removed, so the listing is as before although the folder's time has moved.
    const auto replace = [&](const std::string& path, const std::string& bytes) {
        write(path + ".tmp", bytes);
        std::error_code ec;
        fs::rename(path + ".tmp", path, ec);
        if (ec) fs::remove(path + ".tmp");
    };
    // Each step starts from what the last one left, so their order matters. A.BND holds "abc",
    // then "wxyz", then "new"; it is written past its end, cut to "ne", grown to a terabyte,
    // linked to, and removed last.
    const Step steps[] = {
        {"a new file", "A.BND", [&](auto f) { write(f + "/A.BND", "abc"); },
         [&](auto f) { mem.write(f + "/A.BND", "abc"); }},
        {"written again in place", "A.BND", [&](auto f) { write(f + "/A.BND", "wxyz"); },
         [&](auto f) { mem.write(f + "/A.BND", "wxyz"); }},
        {"replaced by rename", "A.BND", [&](auto f) { replace(f + "/A.BND", "new"); },
         [&](auto f) { mem.replace(f + "/A.BND", "new"); }},
        {"written past its end", "A.BND",
         [&](auto f) {
             // Opened without truncation, so that "new" stays in front of what is written.
             const int fd = ::open((f + "/A.BND").c_str(), O_WRONLY);
             // Two bytes at offset 5 of a 3-byte file: bytes 3 and 4 become zeros and the size 7.
             // The fake must fill the gap the same way.
             ASSERT_EQ(::pwrite(fd, "zz", 2, 5), 2);
             ::close(fd);
         },
         [&](auto f) { mem.write_at(f + "/A.BND", 5, "zz"); }},
        {"cut", "A.BND", [&](auto f) { ASSERT_EQ(::truncate((f + "/A.BND").c_str(), 2), 0); },
         [&](auto f) { mem.truncate(f + "/A.BND", 2); }},
        {"made a sparse terabyte", "A.BND",
         [&](auto f) { ASSERT_EQ(::truncate((f + "/A.BND").c_str(), 1LL << 40), 0); },
         [&](auto f) { mem.truncate(f + "/A.BND", 1LL << 40); }},
        {"a link to it", "L.BND", [&](auto f) { fs::create_symlink(f + "/A.BND", f + "/L.BND"); },
         [&](auto f) { mem.make_link(f + "/L.BND", f + "/A.BND"); }},
        {"a FIFO", "F.BND", [&](auto f) { ASSERT_EQ(::mkfifo((f + "/F.BND").c_str(), 0644), 0); },
         [&](auto f) { mem.make_fifo(f + "/F.BND"); }},
        {"a file renamed over a folder", "D.BND", [&](auto f) { replace(f + "/D.BND", "x"); },
         [&](auto f) { mem.replace(f + "/D.BND", "x"); }},
        {"a file cut that is a folder", "D.BND",
         [&](auto f) { EXPECT_NE(::truncate((f + "/D.BND").c_str(), 0), 0); },
         [&](auto f) { mem.truncate(f + "/D.BND", 0); }},
        {"removed", "A.BND", [&](auto f) { fs::remove(f + "/A.BND"); },
         [&](auto f) { mem.remove(f + "/A.BND"); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // The state before is taken on both sides ahead of the pause and the change; taken later,
        // each comparison in seen() would find nothing new.
        const auto disk_before = real_folders().status(d + "/" + s.name, false);
        const auto mem_before = mem.status(m + "/" + s.name, false);
        const long long disk_folder = real_folders().status(d, false)->mtime_ns;
        const long long mem_folder = mem.status(m, false)->mtime_ns;
        // The disk's clock moves between two changes (its times move by the kernel's tick, a
        // few milliseconds); so does the fake's.
        ::usleep(20000);
        mem.advance(0.02);
        s.on_disk(d);
        s.in_memory(m);
        EXPECT_EQ(seen(mem, m, s.name, mem_before, mem_folder),
                  seen(real_folders(), d, s.name, disk_before, disk_folder));
    }
}

// The club file as the logger finds it: any case, a link to a file counted, never a folder.
TEST(FolderAccess, TheClubFileIsFoundByItsNameInAnyCase) {
    // The cases hold this object by reference, so the loop can put a fresh one in its place and
    // they still act on the right one.
    FakeFolders f("/club");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"none", [] {}, std::nullopt},
        {"a folder of that name", [&] { f.make_folder("/club/CLUB.DAT"); }, std::nullopt},
        {"a FIFO", [&] { f.make_fifo("/club/CLUB.DAT"); }, std::nullopt},
        {"another case", [&] { f.write("/club/club.dat", "x"); }, "club.dat"},
        {"two cases: the first by name",
         [&] {
             // Made in the opposite order to their names, so the answer cannot come from the order
             // of creation: upper case C sorts before lower case c.
             f.write("/club/club.dat", "x");
             f.write("/club/Club.Dat", "x");
         },
         "Club.Dat"},
        {"the exact name beside another case",
         [&] {
             f.write("/club/Club.dat", "x");
             f.write("/club/CLUB.DAT", "x");
         },
         "CLUB.DAT"},
        {"a link to a file",
         [&] {
             // The answer is the link's own name, not that of the file it leads to.
             f.write("/club/real", "x");
             f.make_link("/club/CLUB.DAT", "/club/real");
         },
         "CLUB.DAT"},
        {"a link that leads nowhere", [&] { f.make_link("/club/Club.dat", "/club/gone"); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with an empty club; files left from the case before would change what
        // is found.
        f = FakeFolders("/club");
        c.make();
        EXPECT_EQ(find_club_file("/club", club_marker_file, f), c.found);
    }
}

}  // namespace
}  // namespace vt
