// The four command frames, byte for byte, from settings with a distinct value
// in every field used; the expected frames are laid out here by offset and
// closed with the simulator's independent CRC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/AppSettings.h"
#include "link/RxMessageHandler.h"
#include "link/SendToGauge.h"
#include "tests/support/TempDir.h"
#include "tools/simulator/SimFrame.h"

namespace {

using sim::Bytes;
using sim::PutU16;
using sim::PutU32;
using sim::PutU8;

// Fills each of the four command frames into a buffer and compares it byte for byte with a frame
// laid out by the sim Put helpers and finished by Close, which writes the header, command code,
// length and CRC. SetUp replaces the global gAppSettings with defaults plus a distinct value in
// every field a frame carries, and TearDown puts back the copy it saved. The builders read those
// globals, so every expectation here depends on that setup. Further cases check which mode and
// start combinations ask for an acknowledgement, how the gain lookup fails outside the table, and
// that the queueing builders refuse without a link.
class SendToGaugeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins the zone so the clock bytes come out as 14:05:09 whether the builder breaks the
        // time down in local time or in UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        // A refused command is logged; keep any log inside the test's folder.
        setenv("XDG_DATA_HOME", home_.path.c_str(), 1);
        setenv("HOME", home_.path.c_str(), 1);
        // Tests overwrite gainTable and memberDiameter, so the whole global is copied here and
        // restored in TearDown.
        saved_ = gAppSettings;
        // Starts from a default-constructed value so settings left by other tests cannot reach the
        // frames.
        gAppSettings = AppSettings{};
        APPSETTINGS_SetDefaultFMDGainSettings(gAppSettings.gainTable);
        gAppSettings.memberDiameter = 1275;  // a table point: gains 27 and 54
        // Only the low byte, 0xA1, appears in a frame, so the upper bytes differ on purpose to
        // show that they are dropped.
        gAppSettings.testParamA = 0x1A2B3CA1;
        gAppSettings.testParamB = 0x0000B0B2;
        gAppSettings.testParamC = 0x0C0C0C03;
        gAppSettings.testParamD = 0x0000D0D4;
        gAppSettings.testParamE = 0x0E0E0E05;  // not sent
        gAppSettings.testParamF = 0x0F0F0F06;
        gAppSettings.testParamG = 0x07070707;
        gAppSettings.systemTest.potDiameter = 325;
        gAppSettings.systemTest.gainDb = 41;
        gAppSettings.systemTest.systemTestParamA = 0x1212;
        gAppSettings.systemTest.systemTestParamB = 0x1313;
        // Sent multiplied by 1000, so 200 must appear as 200000 in the system test frame.
        gAppSettings.systemTest.systemTestParamC = 200;
    }
    void TearDown() override { gAppSettings = saved_; }

    // tm_year counts from 1900 and tm_mon from zero, so 119 and 3 reappear in the frame as year
    // byte 19 and month byte 3.
    static time_t April2nd2019At140509()
    {
        struct tm when {};
        when.tm_year = 119;
        when.tm_mon = 3;
        when.tm_mday = 2;
        when.tm_hour = 14;
        when.tm_min = 5;
        when.tm_sec = 9;
        // timegm reads the fields as UTC, so the result does not depend on the TZ setting.
        return timegm(&when);
    }

    // Header bytes go first, then the code at offset 3 and the total length at offset 5, each as
    // 16 bits. The CRC covers everything before the last two bytes and is stored there: for a
    // 58-byte frame it covers bytes 0 to 55 and lands at 56 and 57.
    static Bytes Close(Bytes frame, uint16_t code)
    {
        frame[0] = 0x02;
        frame[1] = 0x55;
        frame[2] = 0x55;
        PutU16(frame, 3, code);
        PutU16(frame, 5, static_cast<uint32_t>(frame.size()));
        PutU16(frame, frame.size() - 2, sim::Crc16(frame.data(), frame.size() - 2));
        return frame;
    }

    TempDir home_;
    AppSettings saved_{};
};

TEST_F(SendToGaugeTest, SetModeFmdBytes)
{
    // Starts from zeros, so any offset not named below must come out zero from the builder.
    Bytes expected(58, 0);
    PutU8(expected, 7, 1);            // start
    PutU8(expected, 8, 0);            // mode
    PutU32(expected, 9, 1275);        // member diameter
    PutU16(expected, 17, 27);         // gain A
    PutU16(expected, 19, 0xB0B2);     // testParamB
    PutU8(expected, 21, 0xA1);        // testParamA, low byte
    PutU32(expected, 22, 0x0C0C0C03); // testParamC
    PutU16(expected, 26, 0xD0D4);     // testParamD
    PutU32(expected, 28, 0x0F0F0F06); // testParamF
    PutU32(expected, 32, 54);         // gain B
    PutU32(expected, 36, 0x07070707); // testParamG
    // Offsets 50 to 55 carry hour, minute, second, two-digit year, zero-based month and day, in
    // that order.
    const uint8_t time[] = {14, 5, 9, 19, 3, 2};
    for (int i = 0; i < 6; ++i)
        PutU8(expected, 50 + i, time[i]);
    expected = Close(expected, 0x8301);

    // Prefilled with 0xCC so any byte the builder leaves unwritten shows up as a mismatch instead
    // of passing as zero.
    Bytes frame(58, 0xCC);
    int ack = -1;
    ASSERT_EQ(SENDTOGAUGE_FillSetModeFMD(frame.data(), 0, 1, April2nd2019At140509(), &ack),
              ERROR__SUCCESS);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(ack, 1);
}

TEST_F(SendToGaugeTest, SetModeFmdModesAcknowledgementAndGains)
{
    struct Case {
        int mode;
        uint8_t start;
        ResultCode rc;
        int ack;
        int16_t gainA;
        int32_t gainB;
    };
    // Mode 0 asks for an acknowledgement only when start is 1. Mode 4 never asks and sends zero
    // gains. Modes 1 and 3 ask even with start 0. Modes 5 and -1 fail with ERROR__COMMAND and
    // leave ack at -1.
    const Case cases[] = {
        {0, 1, ERROR__SUCCESS, 1, 27, 54}, {0, 0, ERROR__SUCCESS, 0, 27, 54},
        {4, 1, ERROR__SUCCESS, 0, 0, 0},   {1, 1, ERROR__SUCCESS, 1, 0, 0},
        {3, 0, ERROR__SUCCESS, 1, 0, 0},   {5, 1, ERROR__COMMAND, -1, 0, 0},
        {-1, 1, ERROR__COMMAND, -1, 0, 0},
    };
    for (const Case &c : cases) {
        Bytes frame(58, 0);
        int ack = -1;
        EXPECT_EQ(SENDTOGAUGE_FillSetModeFMD(frame.data(), c.mode, c.start, 0, &ack), c.rc)
            << "mode " << c.mode;
        EXPECT_EQ(ack, c.ack) << "mode " << c.mode << " start " << int(c.start);
        if (c.rc != ERROR__SUCCESS)
            continue;
        EXPECT_EQ(frame[8], c.mode);
        EXPECT_EQ(static_cast<int16_t>(sim::GetU16(frame, 17)), c.gainA) << "mode " << c.mode;
        EXPECT_EQ(static_cast<int32_t>(sim::GetU32(frame, 32)), c.gainB) << "mode " << c.mode;
        // Expects Crc16 over a finished frame, CRC bytes included, to give 0.
        EXPECT_EQ(sim::Crc16(frame.data(), frame.size()), 0);
    }

    // Outside the gain table: mode 0 is cancelled, mode 4 does not care.
    gAppSettings.memberDiameter = 199;
    Bytes frame(58, 0);
    // A null ack pointer is accepted. Mode 0 needs the gains, so it is cancelled here.
    EXPECT_EQ(SENDTOGAUGE_FillSetModeFMD(frame.data(), 0, 1, 0, nullptr), ERROR__CANCELLED);
    EXPECT_EQ(SENDTOGAUGE_FillSetModeFMD(frame.data(), 4, 1, 0, nullptr), ERROR__SUCCESS);
    EXPECT_EQ(sim::GetU16(frame, 17), 0);
    EXPECT_EQ(sim::GetU32(frame, 32), 0u);
    // The queueing call reports CANCELLED and COMMAND rather than QUEUE_FULL, so it checks the
    // mode and the gains before it needs a transmit queue.
    EXPECT_EQ(SENDTOGAUGE_SetModeFMD(0, 1), ERROR__CANCELLED);
    EXPECT_EQ(SENDTOGAUGE_SetModeFMD(5, 1), ERROR__COMMAND);
}

TEST_F(SendToGaugeTest, NegativeGainAIsSentAsItsLowBytes)
{
    // Gain B of 5 below gain A: A becomes B - 6 = -1.
    for (FmdGainPoint &p : gAppSettings.gainTable) {
        // Every table point gets the same values, so whichever point diameter 1275 selects yields
        // gain A 10 and gain B 5.
        p.gainA = 10;
        p.gainB = 5;
    }
    Bytes frame(58, 0);
    ASSERT_EQ(SENDTOGAUGE_FillSetModeFMD(frame.data(), 0, 1, 0, nullptr), ERROR__SUCCESS);
    // -1 in 16 bits gives 0xFF in both bytes at offsets 17 and 18.
    EXPECT_EQ(frame[17], 0xFF);
    EXPECT_EQ(frame[18], 0xFF);
    EXPECT_EQ(sim::GetU32(frame, 32), 5u);
}

TEST_F(SendToGaugeTest, SetModeSystemTestBytes)
{
    // The system test frame is 44 bytes and carries code 0x8304.
    Bytes expected(44, 0);
    PutU8(expected, 7, 1);
    PutU8(expected, 8, 2);
    PutU32(expected, 9, 345);          // pot diameter + 20
    PutU16(expected, 13, 41);          // gain
    PutU16(expected, 15, 0xB0B2);      // testParamB
    PutU8(expected, 17, 0xA1);         // testParamA
    PutU32(expected, 18, 0x0C0C0C03);  // testParamC
    PutU32(expected, 26, 0x0F0F0F06);  // testParamF
    PutU16(expected, 30, 0x1212);
    PutU16(expected, 32, 0x1313);
    PutU32(expected, 34, 200000);      // x 1000
    expected = Close(expected, 0x8304);

    // The 0xCC prefill exposes any byte the builder skips.
    Bytes frame(44, 0xCC);
    int ack = -1;
    ASSERT_EQ(SENDTOGAUGE_FillSetModeSystemTest(frame.data(), 2, 1, &ack), ERROR__SUCCESS);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(ack, 1);

    // The acknowledgement flag depends on the mode alone here: 0 for mode 0 and 1 for modes 1 and
    // 2.
    for (int mode : {0, 1, 2}) {
        SENDTOGAUGE_FillSetModeSystemTest(frame.data(), mode, 1, &ack);
        EXPECT_EQ(ack, mode != 0) << mode;
    }
}

TEST_F(SendToGaugeTest, ParamsCommandsBytes)
{
    FmdParams params{};
    // Even indices hold 1000 + i and odd ones -(i + 1), so param[1] = -2 must be sent as 0xFFFE.
    for (int i = 0; i < 12; ++i)
        params.param[i] = static_cast<int16_t>(i % 2 ? -(i + 1) : 1000 + i);
    for (int16_t &e : params.extra)
        e = 0x7777;  // never sent
    // Twelve 16-bit params fill offsets 7 to 30. Bytes 31 to 42 must stay zero although extra is
    // set, and the CRC takes offsets 43 and 44.
    Bytes expected(45, 0);
    for (int i = 0; i < 12; ++i)
        PutU16(expected, 7 + 2 * i, static_cast<uint16_t>(params.param[i]));
    expected = Close(expected, 0x8305);

    Bytes frame(45, 0xCC);
    ASSERT_EQ(SENDTOGAUGE_FillSetParamsFMD(frame.data(), &params), ERROR__SUCCESS);
    EXPECT_EQ(frame, expected);

    Bytes get(13, 0xCC);
    ASSERT_EQ(SENDTOGAUGE_FillGetParamsFMD(get.data()), ERROR__SUCCESS);
    // The request has no body. Code 0x8306 is stored low byte first as 0x06 0x83, the length is
    // 0x0D (13), five zero bytes follow, and the last two bytes are the CRC.
    EXPECT_EQ(get, (Bytes{0x02, 0x55, 0x55, 0x06, 0x83, 0x0D, 0, 0, 0, 0, 0, 0xEE, 0xA1}));
}

// Without a connection there is no transmit queue: every builder reports the
// refusal and keeps nothing.
TEST_F(SendToGaugeTest, BuildersRefusedWithoutTransmitQueue)
{
    FmdParams params{};
    // Modes 0 and 4 both end in QUEUE_FULL, so with valid settings the refusal comes from the
    // missing queue and not from the mode.
    EXPECT_EQ(SENDTOGAUGE_SetModeFMD(0, 1), ERROR__QUEUE_FULL);
    EXPECT_EQ(SENDTOGAUGE_SetModeFMD(4, 1), ERROR__QUEUE_FULL);
    EXPECT_EQ(SENDTOGAUGE_SetModeSystemTest(1, 1), ERROR__QUEUE_FULL);
    EXPECT_EQ(SENDTOGAUGE_SetParamsFMD(&params), ERROR__QUEUE_FULL);
    EXPECT_EQ(SENDTOGAUGE_GetParamsFMD(), ERROR__QUEUE_FULL);
}

}  // namespace
