#pragma once
// A club of stations: one club folder, kept identical on every laptop by a replication engine,
// holding one folder per station. Each station folder has one writer, the laptop that claimed
// it; every other laptop only reads its replica. This layer reads the other stations' band
// files for the logger: incrementally, whole records only, never waiting and never failing
// because a replica appears, grows, shrinks or vanishes.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logfiles/contest_dir.h"
#include "logfiles/log_files.h"

namespace vt {

// Marks the club folder; holds the club's name as a quoted item.
inline const char* const club_marker_file = "CLUB.DAT";
// In each station folder: the station's name and the identity of the laptop that owns it.
inline const char* const station_file = "STATION.DAT";

// This laptop's identity: VT_MACHINE_ID when set (tests, a replaced laptop taking over its
// station), else /etc/machine-id. Empty when neither can be read.
std::string machine_identity();

struct StationClaim {
    std::string station;
    std::string machine;
};
// Both items of a station folder's STATION.DAT; nothing when it is missing or unreadable.
std::optional<StationClaim> read_station_claim(const ContestDir& station);
std::string station_claim_text(const StationClaim& claim);

// A contact of another station.
struct ClubContact {
    std::string station;
    int number = 0;  // record number in its band file, from 1
    ContactRecord record;
};

class Club {
  public:
    // The club the folder `station_folder` is a station of: its parent holds CLUB.DAT.
    // Nothing when it is not (a single station).
    static std::unique_ptr<Club> of(const std::string& station_folder);
    // Every station of the club folder `folder`, or, when it holds no CLUB.DAT, the folder
    // alone as the one station: for a reader that logs at none of them.
    static std::unique_ptr<Club> reader_of(const std::string& folder);

    const std::string& station() const { return station_; }
    const std::string& folder() const { return folder_; }
    // The name in CLUB.DAT; empty when it holds none.
    std::string club_name() const;

    // Reads what changed in the other stations' band files since the last call: new records
    // of files that grew, the whole of a file that shrank or was changed in place; drops a
    // station or a file that went away.
    void refresh();
    // The first contact of `call` (blank-filled to 8) at another station in a band file of
    // the name `band_file` (any case).
    std::optional<ClubContact> find(std::string_view band_file, std::string_view call) const;
    // Contacts of the other stations per band file name, upper case ("40-SSB.BND").
    std::map<std::string, int> counts() const;
    // The start time (seconds of the day, as in StarTime.DAT) of the station that started
    // first, this one included, by when its StarTime.DAT was written; nothing when no station
    // has started.
    struct Start {
        double seconds = 0;
        long long written_ns = 0;  // the file's modification time
    };
    std::optional<Start> earliest_start() const;

    // The other stations' names, sorted.
    std::vector<std::string> stations() const;
    // The other stations' band files as last refreshed: the station, the file's name as in
    // its folder, and the whole records read.
    void each_band_file(
        const std::function<void(const std::string& station, const std::string& file,
                                 std::string_view records)>& visit) const;

  private:
    struct BandData {
        std::string name;          // as in the folder
        long long bytes_read = 0;  // whole records taken so far
        ino_t inode = 0;
        long long mtime_ns = 0;
        std::string records;  // the whole records read, as in the file
        std::unordered_map<std::uint64_t, int> first_of_call;  // packed call -> record number
    };
    struct Station {
        std::string name;
        std::string path;
        std::map<std::string, BandData> bands;  // by upper-case name
        std::optional<Start> start;
        long long start_mtime_ns = -1;
    };
    Club(std::string folder, std::string station);
    void refresh_station(Station& st);
    static void refresh_start(Station& st);
    static void read_band(const Station& st, BandData& b, long long size, ino_t inode,
                          long long mtime_ns);

    std::string folder_;
    std::string station_;
    std::string only_;  // the one folder read, for a folder of no club
    std::map<std::string, Station> others_;
    Station own_;  // for its start only: its band files are the logger's own
};

}  // namespace vt
