#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the logger's seed inputs (corpus/logger) and the inputs of its known faults
# (regressions/logger); the byte code is described at the top of logger_fuzz.cpp. Run it from
# anywhere after changing a seed here; the files it writes are committed.
set -e
here=$(cd "$(dirname "$0")" && pwd)
c=$here/corpus/logger r=$here/regressions/logger
mkdir -p "$c" "$r"
# Start bytes: folder 0-3 in bits 0-1, 4 monochrome, 8 questions answered, 16 near midnight.
# Keys: \001-\007 F1-F7, \r ENTER, \010 BACKSPACE, \033 ESC, \012 a second's pause,
# \200 50 ms, \201 100 ms, \207 400 ms, \377 65 s.
seed() { printf "$2" >"$c/$1"; }
regression() { printf "$2" >"$r/$1"; }

seed contact '\010QQ7XY\r5aon\r\012W1AW\r3aeny\r'
seed first_start '\001Fuzz Club\r20cw\r\012QQ1AB\r2anh\r'
seed first_start_typo '\001\rX\010Fuzz\r\r40\r40ssb\r'
seed startup_printer_clock '\000Y\207\rN1230\r\012QQ2AB\r1anh\r'
seed duplicate '\010K1AB\r\207\r\012K2AB\r\207\r'
seed class_help '\010QQ3C\r3a\r\r1dnh\r'
seed search_correct '\010*K2\r\207y\207K9ZZ\r4anh\r\012*K\r\207n\207y\207W6AB\r\r'
seed search_correct_to_duplicate '\010*K2\r\207y\207K3AB\r\207\r\207\r\r'
seed review '\012\002\207 \207 \207\033\012LOG\r5\r\207\r\207\r'
seed kill '\010\006\207y\012\006\207n\012QQ4D\r2b\r\006\207y'
seed band_change '\010\003\r\01220cw\r\012QQ5E\r3c\r\003\r\012\r\012'
seed band_change_new_band '\013\003\r\01215ssb\r\012QQ6F\r4a\r\003\r\01240ssb\r\012'
seed club_change '\010\003N\207Other Club\r\207\r\012'
seed clock_set '\010\004\2071230\r\012\004\207\033\012'
seed sound_printer '\010\005\207\005\207\007\207QQ7G\r2b\r\007'
seed mono_midnight '\034QQ8H\r3cnh\r\377\377QQ9J\r3cnh\r'
seed help_screens '\010\001\207\r\207HELP\r\207\r\207\rEDIT\r\207\r*CALL\r\207\r'
seed commands '\010STARTAGN\r\012DOC\r\012SORTVT\r\012\r\012'
seed quit '\010END\r\207n\012END\r\207y'
seed rate_display '\010QQ1A\r1a\r\377QQ2B\r1a\r\377QQ3C\r1a\r\377\377'

# After a band change, a function key during the loading sweep: the count of the old band
# stays, so the next contact overwrites a record of the new band or lands past its end.
regression band_change_key_during_sweep '\010\003\r\01220cw\r\200\005\012QQ7XY\r5aon\r'
# A function key leaves the band-mode prompt: the next call typed is stored as "-W1AW".
regression key_leaves_band_prompt '\010\003\r\207\005\207W1AW\r5aon\r'
# A refused clock time, then a function key during the rising alert: the logger ends with
# "unexpected error".
regression key_during_clock_alert '\010\004\20744\r\201\005\012'

# The club's replicas (club_fuzz.cpp): each look is a count byte (1-4 steps), then its steps:
# a command byte (low digit: 0 rename, 1 in place, 2 cut or grow, 3 delete, 4 no file,
# 5 STATION.DAT, 6 CLUB.DAT, 7 folder gone, 8 folder a link, 9 StarTime.DAT; bits 4-5 the
# station), a band file byte, and the command's operands (records: a count byte, then a call
# byte each).
c=$here/corpus/club r=$here/regressions/club
mkdir -p "$c" "$r"
seed grow_by_rename '\000\000\000\003\000\001\002\000\000\000\004\000\001\002\003'
seed kill_in_place '\000\000\000\003\000\001\002\001\001\000\002\000\001\000\001\002'
seed two_stations '\001\000\000\002\000\001\020\000\002\003\004\000\000\001\001\005'
seed claim_and_club '\001\005\000\010"STN2"\r\n\006\000\010"Club"\r\n\000'
seed not_files '\003\004\000\000\004\001\001\004\002\002\010\000\000'
# A kill and two new contacts, delivered by rename: the old record 3 was still found and the
# new ones not, as only the file's new tail was read.
regression rewritten_by_rename '\000\000\000\003\000\001\002\000\000\000\004\000\001\003\004'
# A correction of record 1 and a new contact, in place: the last record read is unchanged.
regression corrected_in_place '\000\000\000\003\000\001\002\000\001\000\004\005\001\002\003\000\000'
# A sparse terabyte band file: read whole, it took all memory.
regression huge_sparse_replica '\000\000\000\001\000\000\002\000\007\000\001\001\002'
