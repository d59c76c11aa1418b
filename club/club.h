// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A club of stations: one club folder, kept identical on every laptop by a replication engine,
// holding one folder per station. Each station folder has one writer, the laptop that claimed
// it; every other laptop only reads its replica. This layer reads the other stations' band
// files for the logger: incrementally, whole records only, never waiting and never failing
// because a replica appears, grows, shrinks or vanishes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logfiles/club_layout.h"
#include "logfiles/contest_dir.h"
#include "logfiles/folder_access.h"
#include "logfiles/log_files.h"

namespace vt {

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
    // The same, every file of the club reached through `files` (which must outlive the club).
    static std::unique_ptr<Club> of(const std::string& station_folder, const FolderAccess& files);
    // Every station of the club folder `folder`, or, when it holds no CLUB.DAT, the folder
    // alone as the one station: for a reader that logs at none of them.
    static std::unique_ptr<Club> reader_of(const std::string& folder);
    static std::unique_ptr<Club> reader_of(const std::string& folder, const FolderAccess& files);

    const std::string& station() const { return station_; }
    const std::string& folder() const { return folder_; }
    // The name in CLUB.DAT; empty when it holds none.
    std::string club_name() const;

    // Takes up what changed in the other stations' files since the last call: each band file
    // is checked by its size, times and inode, and a changed one is read whole (the records
    // read before are kept only when the new bytes begin with them); a station folder is
    // listed again only when it changed. Drops a station or a file that went away. True when
    // anything the logger shows of the club may have changed.
    bool refresh();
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
    // The other stations' band files too large to be read ("STN2/40-SSB.BND"), sorted: they
    // count nowhere until they are mended.
    std::vector<std::string> too_large() const;
    // The conflict copies of this station's own STATION.DAT or band files: two laptops
    // wrote the station.
    const std::vector<std::string>& own_conflicts() const { return own_.conflicts; }

  private:
    struct BandData {
        std::string name;  // as in the folder
        bool too_large = false;
        long long size = -1;  // as last seen, with the times and the inode
        std::uint64_t inode = 0;
        long long mtime_ns = -1, ctime_ns = -1;
        std::string records;  // the whole records read, as in the file
        std::unordered_map<std::uint64_t, int> first_of_call;  // packed call -> record number
    };
    // When a folder was last listed: it need not be listed again while its own modification
    // time stays as it was (well before the listing, so no change can hide in the same tick).
    struct Listed {
        long long mtime_ns = -1;
        long long at_ns = 0;
        bool still(long long mtime_now) const;
    };
    struct Station {
        std::string name;
        std::string path;
        Listed listed;
        bool counts = false;  // a station by the club's rule
        std::vector<std::string> conflicts;
        std::map<std::string, BandData> bands;  // by upper-case name
        std::optional<Start> start;
        long long start_mtime_ns = -1;
    };
    Club(std::string folder, std::string station, const FolderAccess& files);
    bool list_club();
    bool refresh_station(Station& st, bool own) const;
    bool list_station(Station& st, const std::string& club, bool own) const;
    void refresh_start(Station& st) const;
    bool refresh_band(const Station& st, BandData& b) const;
    enum class Read { same, changed, failed };
    Read read_band(const Station& st, BandData& b) const;

    const FolderAccess* files_;
    std::string folder_;
    std::string station_;
    std::string only_;  // the one folder read, for a folder of no club
    Listed club_listed_;
    std::map<std::string, Station> others_;
    Station own_;  // for its start and its conflicts: its band files are the logger's own
};

}  // namespace vt
