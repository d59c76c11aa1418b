// SPDX-License-Identifier: GPL-3.0-or-later
// vt-export's command line and its band-mode names. The input is the arguments, one a line
// ('/' and NUL become '_', so every path names something in the folder the run is given).
// Checked: run_export never throws and gives one of its three statuses; "nothing was written"
// leaves no output; the contest's files are never changed, and nothing is written outside the
// run's folder. Each argument is also read as a band-mode name: with or without ".BND" and in
// any letter case it is the same band and mode.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/band_mode.h"
#include "export/cli.h"
#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vt;

// The contest the runs read: two bands, a name that says no band, a cut-off record.
const std::map<std::string, std::string>& contest() {
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        f["ClubName.DAT"] = "\"Fuzz Club\"\r\n";
        f["PresBand.DAT"] = "\"40-SSB.BND\"\r\n";
        f["StarTime.DAT"] = "64800\r\n";
        f["40-SSB.BND"] = make_record("QQ1AB", "3A-NH", "18:01").bytes() +
                          make_record("QQ2AB", "2B-WMA", "18:05").bytes() +
                          make_record("QQ1AB", "3A-NH", "23:59").bytes() +
                          make_record("K9X", "1D", "00:10").bytes();
        f["20-CW.BND"] = make_record("W1AW", "5A-CT", "19:00").bytes() + "W2A";
        f["6.BND"] = make_record("N0CALL", "1E-EMA", "20:00").bytes();
        return f;
    }();
    return files;
}

std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// <scratch>/export/run is the working directory of a run and its contest folder; nothing
// but it may be in <scratch>/export afterwards.
const std::string& run_folder() {
    static const std::string d = [] {
        std::string up = vt::fuzz::Scratch::get().root() + "/export";
        std::filesystem::create_directories(up + "/run");
        return up + "/run";
    }();
    return d;
}

void reset_folder() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(run_folder(), ec))
        if (!contest().count(e.path().filename().string()))
            std::filesystem::remove_all(e.path(), ec);
    for (const auto& [name, bytes] : contest()) {
        if (read(run_folder() + "/" + name) != bytes)
            std::ofstream(run_folder() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c -= 32;
    return s;
}

void check_name(const std::string& a) {
    const auto bm = parse_band_mode(a);
    if (a.size() < 4 || upper(a.substr(a.size() - 4)) != ".BND") {
        if (parse_band_mode(a + ".BND") != bm || parse_band_mode(a + ".bnd") != bm)
            vt::fuzz::fail("the band-mode name " + a + " reads differently with .BND");
    }
    if (parse_band_mode(upper(a)) != bm)
        vt::fuzz::fail("the band-mode name " + a + " reads differently in upper case");
    (void)parse_band_mode_pair(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() <= 24; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\n')
            args.emplace_back();
        else
            args.back() += (c == '/' || c == '\0') ? '_' : c;
    }
    if (size == 0) args.clear();
    for (const auto& a : args) check_name(a);

    reset_folder();
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (back < 0 || ::chdir(run_folder().c_str()) != 0)
        vt::fuzz::fail("cannot enter the run folder");
    std::ostringstream out, err;
    int status = -1;
    std::string thrown;
    try {
        status = run_export(args, out, err, 1719100800);
    } catch (const std::exception& e) {
        thrown = e.what();
    } catch (...) {
        thrown = "an unknown exception";
    }
    std::error_code ec;
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::directory_iterator(".", ec))
        if (!contest().count(e.path().filename().string()))
            made.push_back(e.path().filename().string());
    if (::fchdir(back) != 0) vt::fuzz::fail("cannot go back to the working directory");
    ::close(back);

    std::string line;
    for (const auto& a : args) line += " [" + a + "]";
    if (!thrown.empty()) vt::fuzz::fail("run_export threw " + thrown + "\nargs:" + line);
    if (status != exit_complete && status != exit_incomplete && status != exit_failed)
        vt::fuzz::fail("run_export gave status " + std::to_string(status) + "\nargs:" + line);
    if (status == exit_failed && (!out.str().empty() || !made.empty()))
        vt::fuzz::fail("nothing was to be written, but there is output\nargs:" + line);
    for (const auto& [name, bytes] : contest())
        if (read(run_folder() + "/" + name) != bytes)
            vt::fuzz::fail("the contest file " + name + " was changed\nargs:" + line);
    std::string stray = vt::fuzz::Scratch::get().stray_files({"export"});
    for (const auto& e :
         std::filesystem::directory_iterator(vt::fuzz::Scratch::get().root() + "/export", ec))
        if (e.path().filename() != "run") stray += " " + e.path().string();
    if (!stray.empty())
        vt::fuzz::fail("written outside the run's folder:" + stray + "\nargs:" + line);
    return 0;
}
