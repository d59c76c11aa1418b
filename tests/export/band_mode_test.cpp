// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/band_mode.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

struct Accepted {
    const char* name;
    const char* adif_band;
    const char* cabrillo;
    ModeGroup group;
    const char* adif_mode;
    const char* submode;
};

TEST(BandModeName, EveryAcceptedForm) {
    const Accepted rows[] = {
        {"160-CW.BND", "160m", "1800", ModeGroup::cw, "CW", ""},
        {"80-CW", "80m", "3500", ModeGroup::cw, "CW", ""},
        {"75-SSB", "80m", "3500", ModeGroup::phone, "SSB", ""},
        {"40-SSB.BND", "40m", "7000", ModeGroup::phone, "SSB", ""},
        {"40-ssb.bnd", "40m", "7000", ModeGroup::phone, "SSB", ""},
        {"20-PH", "20m", "14000", ModeGroup::phone, "SSB", ""},
        {"20-PHONE", "20m", "14000", ModeGroup::phone, "SSB", ""},
        {"15-FONE", "15m", "21000", ModeGroup::phone, "SSB", ""},
        {"15-USB", "15m", "21000", ModeGroup::phone, "SSB", "USB"},
        {"80-LSB", "80m", "3500", ModeGroup::phone, "SSB", "LSB"},
        {"10-FM", "10m", "28000", ModeGroup::phone, "FM", ""},
        {"10-AM", "10m", "28000", ModeGroup::phone, "AM", ""},
        {"6-SSB", "6m", "50", ModeGroup::phone, "SSB", ""},
        {"50-CW", "6m", "50", ModeGroup::cw, "CW", ""},
        {"2-FM", "2m", "144", ModeGroup::phone, "FM", ""},
        {"144-DIG", "2m", "144", ModeGroup::digital, "RTTY", ""},
        {"220-FM", "1.25m", "222", ModeGroup::phone, "FM", ""},
        {"222-CW", "1.25m", "222", ModeGroup::cw, "CW", ""},
        {"1.25-FM", "1.25m", "222", ModeGroup::phone, "FM", ""},
        {"440-FM", "70cm", "432", ModeGroup::phone, "FM", ""},
        {"432-SSB", "70cm", "432", ModeGroup::phone, "SSB", ""},
        {"902-FM", "33cm", "902", ModeGroup::phone, "FM", ""},
        {"1296-CW", "23cm", "1.2G", ModeGroup::cw, "CW", ""},
        {"2304-CW", "13cm", "2.3G", ModeGroup::cw, "CW", ""},
        {"20-DG", "20m", "14000", ModeGroup::digital, "RTTY", ""},
        {"20-DIGI", "20m", "14000", ModeGroup::digital, "RTTY", ""},
        {"20-DATA", "20m", "14000", ModeGroup::digital, "RTTY", ""},
        {"20-RTTY", "20m", "14000", ModeGroup::digital, "RTTY", ""},
        {"20-PSK", "20m", "14000", ModeGroup::digital, "PSK", ""},
        {"20-PSK31", "20m", "14000", ModeGroup::digital, "PSK", "PSK31"},
        {"40-FT8", "40m", "7000", ModeGroup::digital, "FT8", ""},
        {"40-FT4", "40m", "7000", ModeGroup::digital, "MFSK", "FT4"},
        {"40CW", "40m", "7000", ModeGroup::cw, "CW", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto bm = parse_band_mode(r.name);
        ASSERT_TRUE(bm.has_value());
        EXPECT_EQ(bm->band.adif, r.adif_band);
        EXPECT_EQ(bm->band.cabrillo, r.cabrillo);
        EXPECT_EQ(bm->mode.group, r.group);
        EXPECT_EQ(bm->mode.adif_mode, r.adif_mode);
        EXPECT_EQ(bm->mode.adif_submode, r.submode);
    }
}

TEST(BandModeName, Refusals) {
    // No Field Day band (WARC, 60 m, zero), no number, no mode, an unknown mode.
    for (const char* name : {"30-CW", "17-SSB", "12-FT8", "60-SSB", "0-CW", "SSB.BND", "6.BND",
                             "40-", "40-XYZ", "40-CWX", "-CW", "", ".BND", "1.2.5-FM"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_band_mode(name).has_value());
        // Only the bands outside the contest are named as such; the rest just have no band.
        const std::string_view n = name;
        const bool outside = n.rfind("30-", 0) == 0 || n.rfind("17-", 0) == 0 ||
                             n.rfind("12-", 0) == 0 || n.rfind("60-", 0) == 0;
        EXPECT_EQ(!non_field_day_band(std::string(name) + ".BND").empty(), outside);
    }
    EXPECT_EQ(non_field_day_band("30-CW.BND"),
              "30 m is no Field Day band: the WARC bands and 60 m are not part of it");
    EXPECT_EQ(non_field_day_band("6-SSB.BND"), "");
}

TEST(BandModeName, GenericWordsAreMarked) {
    EXPECT_TRUE(parse_band_mode("40-PH")->mode.generic);
    EXPECT_TRUE(parse_band_mode("40-DIG")->mode.generic);
    EXPECT_FALSE(parse_band_mode("40-SSB")->mode.generic);
    EXPECT_FALSE(parse_band_mode("40-FT8")->mode.generic);
}

TEST(BandModeName, MapPairs) {
    EXPECT_EQ(parse_band_mode_pair("6,SSB"), parse_band_mode("6-SSB"));
    EXPECT_EQ(parse_band_mode_pair("10G,cw")->band.cabrillo, "10G");
    for (const char* bad : {"6", "6,", ",SSB", "7,CW", "40,XYZ"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_band_mode_pair(bad).has_value());
    }
}

TEST(BandModeName, PointsAndCabrilloModes) {
    EXPECT_EQ(qso_points(ModeGroup::phone), 1);
    EXPECT_EQ(qso_points(ModeGroup::cw), 2);
    EXPECT_EQ(qso_points(ModeGroup::digital), 2);
    EXPECT_STREQ(cabrillo_mode(ModeGroup::phone), "PH");
    EXPECT_STREQ(cabrillo_mode(ModeGroup::digital), "DG");
}

}  // namespace
}  // namespace vt
