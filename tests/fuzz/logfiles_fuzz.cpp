// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of the contest's files on any bytes a file might hold (a cut-off write, a file
// from another program, a damaged disk): the state items, the band listing and the band file.
// The input is the file's bytes. A reader may refuse with a numbered failure; anything else
// it throws, and any memory or undefined-behaviour fault, is a finding. Checked besides: what
// the program writes, it reads back the same.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/failure.h"
#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vt;

std::string folder() {
    static const std::string f = [] {
        std::string d = vt::fuzz::Scratch::get().root() + "/contest";
        std::filesystem::create_directory(d);
        return d;
    }();
    return f;
}

void put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder() + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a reader; a numbered failure is a refusal it may give.
template <class F>
void reading(const char* what, F f) {
    try {
        f();
    } catch (const Failure&) {
    } catch (const std::exception& e) {
        vt::fuzz::fail(std::string(what) + " threw " + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ContestDir dir(folder());

    put("ClubName.DAT", bytes);
    reading("read_state_item", [&] {
        const std::string item = read_state_item(dir, "ClubName.DAT");
        if (item.find_first_of("\r\n") != std::string::npos)
            vt::fuzz::fail("a state item holds a line end: [" + item + "]");
        // The club name and the band are written as a quoted item and read back at the start.
        if (item.find('"') == std::string::npos) {
            write_state_text(dir, "ClubName.DAT", item);
            if (read_state_item(dir, "ClubName.DAT") != item)
                vt::fuzz::fail("a state text did not read back as written: [" + item + "]");
        }
    });
    reading("read_state_number", [&] {
        const double v = read_state_number(dir, "ClubName.DAT");
        // The start time and the clock offset: seconds of a day either way, at the clock's
        // resolution, kept to the seven digits of single precision the files have always held.
        if (v == 0 || (std::fabs(v) >= 0.01 && std::fabs(v) <= 2.0 * 86400)) {
            write_state_number(dir, "ClubName.DAT", v);
            const double back = read_state_number(dir, "ClubName.DAT");
            if (std::fabs(back - v) > 1e-6 * std::fabs(v))
                vt::fuzz::fail("the state number " + state_number_text(v) + " read back as " +
                               state_number_text(back));
        }
    });

    put("DIR-FILE", bytes);
    reading("read_band_listing", [&] {
        BandListing l = read_band_listing(dir, "DIR-FILE");
        (void)l.directory();
        for (const auto& e : l.entries()) {
            if (e.name().size() != 8) vt::fuzz::fail("a listing name is not 8 characters");
            (void)e.size();
        }
    });

    put("FUZZ.BND", bytes);
    reading("BandFile", [&] {
        BandFile f(dir, "FUZZ.BND");
        const int n = f.record_count();
        if (n != static_cast<int>(size / record_size))
            vt::fuzz::fail("record_count is not size / 22");
        for (int i = 1; i <= n; ++i) {
            if (f.read_record(i).bytes() != bytes.substr((i - 1) * record_size, record_size))
                vt::fuzz::fail("record " + std::to_string(i) + " did not read as it is on disk");
        }
        try {
            f.read_record(n + 1);
            vt::fuzz::fail("a record past the end was read");
        } catch (const Failure& e) {
            if (e.code != failure::input_past_end) vt::fuzz::fail("past the end is not failure 62");
        }
    });
    return 0;
}
