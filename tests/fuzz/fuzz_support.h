#pragma once
// Shared by the fuzz targets: a private scratch folder per fuzzing process, so that a target can
// tell whether anything was written outside the folder it gave the program, and a way to stop
// with a readable report.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace vt::fuzz {

// The process's scratch folder: TMPDIR points into it, so the fake machine's contest folders are
// made there and a write beside the contest folder is seen. The working directory is left as it
// is (libFuzzer reads and writes its own files by paths relative to it); what is in it is noted
// at the start, so a file that appears there is seen too.
class Scratch {
public:
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    const std::string& root() const { return root_; }

    // What is in the root besides the folders named in `allowed` (and, with `cwd`, what is new
    // in the working directory); empty when nothing is.
    std::string stray_files(const std::set<std::string>& allowed, bool cwd = false) const {
        std::error_code ec;
        std::string out;
        for (const auto& e : std::filesystem::directory_iterator(root_, ec)) {
            const std::string name = e.path().filename().string();
            if (name == "outside.txt" || allowed.count(name)) continue;
            out += " " + e.path().string();
        }
        if (cwd) {
            for (const auto& e : std::filesystem::directory_iterator(".", ec))
                if (!in_cwd_.count(e.path().filename().string()))
                    out += " ./" + e.path().filename().string();
        }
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
        for (const auto& e : std::filesystem::directory_iterator(".", ec))
            in_cwd_.insert(e.path().filename().string());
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
    std::set<std::string> in_cwd_;
};

// Prints what went wrong and stops the process, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const std::string& report) {
    std::fprintf(stderr, "\n==== FUZZ INVARIANT BROKEN ====\n%s\n", report.c_str());
    std::fflush(stderr);
    Scratch::get().remove();
    std::abort();
}

}  // namespace vt::fuzz
