// The gain table: its defaults and marker, and the interpolation of gains A
// and B for a member diameter (segments, extrapolation, truncation,
// clamping and the A > B rule).
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/AppSettings.h"

namespace {

const FmdGainPoint kUntouched = {-99, -99, -99};

struct GainCase {
    int32_t diameter;
    ResultCode expected;
    int16_t gainA;
    int16_t gainB;
};

void ExpectGains(const GainCase &c)
{
    FmdGainPoint out = kUntouched;
    ASSERT_EQ(c.expected, APPSETTINGS_GetGainValuesForMemberDiameter(c.diameter, &out)) << c.diameter;
    if (c.expected == ERROR__SUCCESS) {
        EXPECT_EQ(c.gainA, out.gainA) << c.diameter;
        EXPECT_EQ(c.gainB, out.gainB) << c.diameter;
        EXPECT_EQ(c.diameter, out.memberDiameter);
    } else {
        EXPECT_EQ(kUntouched.gainA, out.gainA) << "out unchanged for " << c.diameter;
        EXPECT_EQ(kUntouched.gainB, out.gainB);
        EXPECT_EQ(kUntouched.memberDiameter, out.memberDiameter);
    }
}

// Nine points: the first seven below 3000 mm, then the two given.
void SetTableEndingWith(FmdGainPoint p7, FmdGainPoint p8, int16_t lowA = 10, int16_t lowB = 20)
{
    for (int k = 0; k < 7; ++k)
        gAppSettings.gainTable[k] = {lowA, lowB, 100 + 100 * k};
    gAppSettings.gainTable[7] = p7;
    gAppSettings.gainTable[8] = p8;
}

// Every point with the same gains, diameters 100..900.
void SetFlatTable(int16_t gainA, int16_t gainB)
{
    for (int k = 0; k < FMD_GAIN_TABLE_POINTS; ++k)
        gAppSettings.gainTable[k] = {gainA, gainB, 100 + 100 * k};
}

TEST(GainTable, DefaultPointsAndMarker)
{
    gAppSettings = AppSettings{};
    FmdGainPoint table[FMD_GAIN_TABLE_POINTS] = {};
    EXPECT_EQ(ERROR__DATA, APPSETTINGS_CheckGainTableMarker());
    EXPECT_EQ(table, APPSETTINGS_SetDefaultFMDGainSettings(table));
    EXPECT_EQ(ERROR__SUCCESS, APPSETTINGS_CheckGainTableMarker());
    const FmdGainPoint expected[FMD_GAIN_TABLE_POINTS] = {
        {19, 51, 200}, {23, 52, 737}, {27, 54, 1275}, {31, 56, 1812}, {35, 58, 2350},
        {36, 59, 2887}, {37, 60, 3425}, {38, 61, 3962}, {39, 62, 4500},
    };
    for (int k = 0; k < FMD_GAIN_TABLE_POINTS; ++k) {
        EXPECT_EQ(expected[k].gainA, table[k].gainA) << k;
        EXPECT_EQ(expected[k].gainB, table[k].gainB) << k;
        EXPECT_EQ(expected[k].memberDiameter, table[k].memberDiameter) << k;
    }
    gAppSettings.gainTableMarker = 4499;
    EXPECT_EQ(ERROR__DATA, APPSETTINGS_CheckGainTableMarker());
}

TEST(GainTable, InterpolatesTheDefaultTable)
{
    APPSETTINGS_SetDefaultValues();
    const GainCase cases[] = {
        {200, ERROR__SUCCESS, 19, 51},   // first point
        {468, ERROR__SUCCESS, 21, 51},   // 51.999... is truncated, not rounded
        {737, ERROR__SUCCESS, 23, 52},   // a point uses the segment that ends at it
        {1000, ERROR__SUCCESS, 25, 53},
        {2000, ERROR__SUCCESS, 32, 57},
        {4500, ERROR__SUCCESS, 39, 62},  // last point
        {199, ERROR__LIST, 0, 0},        // below the first point
        {4501, ERROR__LIST, 0, 0},       // above the last point and 4500 mm
        {-5, ERROR__LIST, 0, 0},
    };
    for (const GainCase &c : cases)
        ExpectGains(c);
}

TEST(GainTable, ExtrapolatesTheLastSegmentUpTo4500)
{
    APPSETTINGS_SetDefaultValues();
    SetTableEndingWith({30, 50, 3000}, {40, 60, 4000});
    for (const GainCase &c : {GainCase{4500, ERROR__SUCCESS, 45, 65}, GainCase{4001, ERROR__SUCCESS, 40, 60},
                              GainCase{4501, ERROR__LIST, 0, 0}})
        ExpectGains(c);
}

TEST(GainTable, ZeroWidthSegmentGivesNoGains)
{
    APPSETTINGS_SetDefaultValues();
    SetTableEndingWith({30, 50, 4000}, {40, 60, 4000});
    for (const GainCase &c : {GainCase{4200, ERROR__LIST, 0, 0}, GainCase{4500, ERROR__LIST, 0, 0}})
        ExpectGains(c);
}

TEST(GainTable, ClampsThenKeepsABelowB)
{
    struct Case {
        int16_t tableA;
        int16_t tableB;
        int16_t gainA;
        int16_t gainB;
    } const cases[] = {
        {50, 48, 42, 48},   // A above B: B - 6
        {-3, 75, 0, 70},    // clamped to 0..70
        {75, 80, 70, 70},   // both clamped to 70; equal gains stay
        {80, 69, 63, 69},   // A clamped to 70, still above B
        {10, 3, -3, 3},     // B below 6 gives a negative A
        {-10, -20, 0, 0},
    };
    APPSETTINGS_SetDefaultValues();
    for (const Case &c : cases) {
        SetFlatTable(c.tableA, c.tableB);
        ExpectGains({450, ERROR__SUCCESS, c.gainA, c.gainB});
    }
}

}  // namespace
