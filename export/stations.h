// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders an export reads. A --dir is a contest folder of its own; a station folder (it
// holds STATION.DAT, the station's name and its laptop's id); or a club folder (it holds
// CLUB.DAT, the club's name, and one station folder per station).
#include <optional>
#include <string>
#include <vector>

#include "logfiles/club_layout.h"

namespace vt {

// One folder of band files and state files.
struct StationFolder {
    std::string path;  // to open
    // In front of its file names in messages and contact places; empty for a lone folder.
    std::string label;
    std::string station;  // the station's name from STATION.DAT; empty when there is none
    std::string laptop;   // the laptop's id from STATION.DAT
    // Found in a club folder rather than named with --dir: a station that made no contacts
    // is then no fault.
    bool in_club = false;
    // How to name it in a message about it: "--dir PATH" or "PATH (a station of the club
    // folder CLUB)".
    std::string origin;
    // The station's name, or failing that the folder's label: the row of the summary.
    std::string display_name() const { return station.empty() ? label : station; }
};

struct FolderSet {
    std::vector<StationFolder> folders;
    std::optional<std::string> club;  // from CLUB.DAT
    std::vector<std::string> notes, warnings;
    bool complete = true;  // false when a folder with band files in a club was left out
};

// The folders named with --dir, club folders opened into their stations. Throws ExportError
// for a folder named twice, a station that is there twice (a club folder and one of its
// stations, two copies of one station) and a club folder without stations.
FolderSet find_folders(const std::vector<std::string>& dirs);

}  // namespace vt
