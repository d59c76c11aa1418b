// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the fuzz targets: a private scratch folder per fuzzing process, so that a target can
// tell whether anything was written outside the folder it gave the program, and a way to stop
// with a readable report.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace vt::fuzz {

// The process's scratch folder: TMPDIR points into it, so the fake machine's contest folders are
// made there and a write beside the contest folder is seen. While an input runs, the working
// directory is its empty folder "cwd" (see InScratch), so a write by a relative path is seen
// too; libFuzzer's own files, between inputs, keep the directory it was started in.
class Scratch {
  public:
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    const std::string& root() const { return root_; }

    // What is in the root besides the folders named in `allowed`, and anything in "cwd"; empty
    // when nothing is.
    std::string stray_files(const std::set<std::string>& allowed) const {
        std::error_code ec;
        std::string out;
        for (const auto& e : std::filesystem::directory_iterator(root_, ec)) {
            const std::string name = e.path().filename().string();
            if (name == "outside.txt" || name == "cwd" || allowed.count(name)) continue;
            out += " " + e.path().string();
        }
        for (const auto& e : std::filesystem::directory_iterator(root_ + "/cwd", ec))
            out += " " + e.path().string();
        std::string sentinel;
        if (std::FILE* f = std::fopen((root_ + "/outside.txt").c_str(), "rb")) {
            char buf[64];
            size_t n = std::fread(buf, 1, sizeof buf, f);
            sentinel.assign(buf, n);
            std::fclose(f);
        }
        if (sentinel != sentinel_text) out += " " + root_ + "/outside.txt (changed)";
        return out;
    }

    void remove() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

  private:
    static constexpr const char* sentinel_text = "not the contest folder\n";
    Scratch() {
        // In memory where there is room: the programs sync every write, which a disk makes slow.
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (access("/dev/shm", W_OK) == 0) base = "/dev/shm";
        std::string tmpl = (base / "vt-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        root_ = tmpl;
        std::filesystem::create_directory(root_ + "/cwd");
        if (std::FILE* f = std::fopen((root_ + "/outside.txt").c_str(), "wb")) {
            std::fputs(sentinel_text, f);
            std::fclose(f);
        }
        setenv("TMPDIR", root_.c_str(), 1);
        // Kept apart from this object, which is gone by the time exit handlers run.
        static const std::string* at_exit = new std::string(root_);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*at_exit, ec);
        });
    }
    std::string root_;
};

// For the life of one input, the working directory is the scratch folder's "cwd".
class InScratch {
  public:
    InScratch() : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (back_ < 0 || ::chdir((Scratch::get().root() + "/cwd").c_str()) != 0) {
            std::perror("chdir");
            std::abort();
        }
    }
    ~InScratch() {
        if (::fchdir(back_) != 0) std::perror("fchdir");
        ::close(back_);
    }
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;

  private:
    int back_;
};

// Prints what went wrong and stops the process, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const std::string& report) {
    std::fprintf(stderr, "\n==== FUZZ INVARIANT BROKEN ====\n%s\n", report.c_str());
    std::fflush(stderr);
    Scratch::get().remove();
    std::abort();
}

}  // namespace vt::fuzz
