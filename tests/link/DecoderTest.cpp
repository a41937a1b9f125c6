// Decoding of the five instrument messages. Each frame is laid out by hand at
// the instrument's offsets with a distinct value in every field, so a field
// read from the wrong offset or stored in the wrong place shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/AppSettings.h"
#include "link/RxMessageHandler.h"
#include "tools/simulator/SimFrame.h"

namespace {

using sim::Bytes;
using sim::PutU16;
using sim::PutU32;
using sim::PutU8;

// Field offsets count from the start of the frame. The seven header bytes come first, and the last
// two of the 87 bytes hold no field. Every field gets a value unlike its neighbours, so a read
// from a shifted offset produces a wrong value.
Bytes StatusImage()
{
    Bytes img(87, 0);
    PutU16(img, 7, 0x0107);   // versionFV
    PutU16(img, 9, 0x0209);   // versionMV
    PutU32(img, 11, 0x0A0B0C0D);  // serialNumber
    // Bytes marked as discarded hold 0x99 patterns that no expected value uses, so a decoder that
    // read one of them into a field would fail that field's check.
    PutU8(img, 15, 0x99);     // discarded
    PutU32(img, 16, 0x10101016);  // statusValue1
    PutU16(img, 20, 0x2020);  // statusValue2
    PutU16(img, 22, 0x2222);  // statusValue3
    PutU16(img, 24, 3);       // rangeIndex
    PutU8(img, 26, 1);        // burstMode
    PutU32(img, 27, 5);       // statusValue4
    // All 32 bits are set here, so the decoder must mask the value down to bits 0 to 16. The test
    // expects 0x0001FFFF.
    PutU32(img, 31, 0xFFFFFFFF);  // statusBits: only bits 0..16 kept
    PutU32(img, 35, 0x35353535);  // statusValue5
    PutU32(img, 39, 0x39393939);  // statusValue6
    PutU16(img, 43, 0x4343);  // statusValue7
    PutU16(img, 45, 0x9945);  // discarded
    PutU16(img, 47, 0x4747);  // statusValue9
    PutU16(img, 49, 0x9949);  // discarded
    PutU16(img, 51, 0x5151);  // statusValue10
    PutU16(img, 53, 0x5353);  // statusValue11
    PutU16(img, 55, 0x5555);  // statusValue8
    PutU16(img, 57, 0x9957);  // discarded
    // Only the low 16 bits are kept: 0x77775959 must decode to 0x5959, so a decoder that kept the
    // whole word would show the 0x7777 high half.
    PutU32(img, 59, 0x77775959);  // statusValue12: low half
    PutU32(img, 63, 0x77776363);  // statusValue13: low half
    PutU32(img, 67, 0x99999967);  // discarded
    PutU16(img, 71, 0x7171);  // statusValue14
    PutU16(img, 73, 0x7373);  // statusValue15
    PutU16(img, 75, 0x7575);  // statusValue16
    PutU32(img, 77, 0x77777777);  // statusValue17
    PutU32(img, 81, 0x81818181);  // statusValue18
    // The record's numbering does not follow the wire order. This offset comes after those of
    // statusValue9 to 11 but feeds statusValue8, which the test checks as 0x5555.
    return img;
}

Bytes StatusFrame()
{
    return sim::MakeFrameFromImage(0x0301, 87, StatusImage());
}

// cycleFlags is the only varying input, so the bit-mapping cases can change the flags word alone
// and leave every other field the same.
Bytes FmdResultsFrame(uint16_t cycleFlags)
{
    Bytes img(839, 0);
    PutU32(img, 7, 1234);        // floodedPosition
    PutU32(img, 11, 2345);       // memberDiameter
    PutU32(img, 15, 0x15151515); // cycleValue1
    PutU16(img, 19, cycleFlags);
    PutU16(img, 21, 0x2121);     // cycleValue2
    PutU16(img, 23, 2);          // cycleIndex
    // 0xFFFB read as a signed 16-bit value is -5, which the test checks as gainDb.
    PutU16(img, 25, 0xFFFB);     // gainDb -5
    PutU16(img, 27, 0x2727);     // cycleValue3
    PutU16(img, 29, 0x2929);     // cycleValue4
    PutU32(img, 31, 0x31313131); // cycleValue5
    // The 640-byte scan sits at offsets 35 to 674. The value i*3+1 wraps modulo 256, so any 256
    // bytes in a row are all different, and a scan copied from the wrong start would show.
    for (int i = 0; i < 640; ++i)
        img[35 + i] = static_cast<uint8_t>(i * 3 + 1);
    // These bytes lie past the scan and outside every field. They are filled with 0xEE so that a
    // decoder reading into them would be caught.
    for (int i = 675; i < 837; ++i)
        img[i] = 0xEE;           // unread tail
    return sim::MakeFrameFromImage(0x0302, 839, img);
}

// The result byte is a parameter so that the same image can check both a normal code and 0xFF,
// which must come out signed as -1.
Bytes SystemTestResultsFrame(uint8_t resultByte)
{
    Bytes img(702, 0);
    PutU32(img, 7, 0x07070707);  // serialNumber
    PutU8(img, 11, resultByte);  // resultCode
    PutU32(img, 12, 0x12121212); // systemTestValue1
    PutU32(img, 16, 325);        // potDiameter
    PutU16(img, 20, 0x2020);     // gainDb
    PutU16(img, 22, 0x2222);     // systemTestValue2
    PutU32(img, 24, 0x24242424); // systemTestValue3
    PutU16(img, 28, 0x2828);     // signalPercent
    PutU16(img, 30, 0x3030);     // noisePercent
    PutU32(img, 32, 0x32323232); // ringdownNs
    // Five 32-bit values at offsets 36 to 55. Each one carries its own offset in its low bits, for
    // example 0x40000000 + 44 at offset 44, so a swapped pair names the offsets it came from.
    for (int k = 0; k < 5; ++k)
        PutU32(img, 36 + 4 * k, 0x40000000u + static_cast<uint32_t>(36 + 4 * k));
    PutU32(img, 56, 0x56565656); // aScanRange
    // The scan at offsets 60 to 699 counts down from 255, the reverse of the FMD scan's pattern,
    // so the two decoders cannot pass by copying the same bytes.
    for (int i = 0; i < 640; ++i)
        img[60 + i] = static_cast<uint8_t>(255 - i);
    return sim::MakeFrameFromImage(0x0303, 702, img);
}

Bytes SystemTestStatusFrame()
{
    Bytes img(28, 0);
    PutU32(img, 7, 0x07070707);
    PutU16(img, 11, 0x1111);
    PutU16(img, 13, 0x1313);
    // 0xFE must decode as a sign-extended 8-bit value, which the test checks as -2.
    PutU8(img, 15, 0xFE);        // i8, sign-extended
    PutU32(img, 16, 0x16161616);
    PutU16(img, 20, 0x2020);     // signalLevel
    PutU32(img, 22, 0x22222226); // flags
    return sim::MakeFrameFromImage(0x0305, 28, img);
}

Bytes ParamsFrame()
{
    Bytes img(45, 0);
    for (int i = 0; i < 12; ++i)
        PutU16(img, 7 + 2 * i, static_cast<uint32_t>(100 + i));
    for (int i = 0; i < 6; ++i)
        PutU16(img, 31 + 2 * i, static_cast<uint32_t>(-(i + 1)));
    return sim::MakeFrameFromImage(0x0306, 45, img);
}

TEST(Decoder, StatusFieldMapping)
{
    const Bytes f = StatusFrame();
    StatusRecord r;
    ASSERT_EQ(RXMSGHANDLER_DecodeStatus(f.data(), f.size(), &r), ERROR__SUCCESS);
    // size and gaugeType appear nowhere in the image, so these values are set by the decoder
    // itself and not read from the frame.
    EXPECT_EQ(r.size, 71);
    EXPECT_EQ(r.gaugeType, 11);
    EXPECT_EQ(r.versionFV, 0x0107);
    EXPECT_EQ(r.versionMV, 0x0209);
    EXPECT_EQ(r.serialNumber, 0x0A0B0C0D);
    EXPECT_EQ(r.statusValue1, 0x10101016);
    EXPECT_EQ(r.statusValue2, 0x2020);
    EXPECT_EQ(r.statusValue3, 0x2222);
    EXPECT_EQ(r.rangeIndex, 3);
    EXPECT_EQ(r.burstMode, 1);
    EXPECT_EQ(r.statusValue4, 5);
    EXPECT_EQ(r.statusBits, 0x0001FFFFu);
    EXPECT_EQ(r.statusValue5, 0x35353535);
    EXPECT_EQ(r.statusValue6, 0x39393939);
    EXPECT_EQ(r.statusValue7, 0x4343);
    EXPECT_EQ(r.statusValue8, 0x5555);
    EXPECT_EQ(r.statusValue9, 0x4747);
    EXPECT_EQ(r.statusValue10, 0x5151);
    EXPECT_EQ(r.statusValue11, 0x5353);
    EXPECT_EQ(r.statusValue12, 0x5959);
    EXPECT_EQ(r.statusValue13, 0x6363);
    EXPECT_EQ(r.statusValue14, 0x7171);
    EXPECT_EQ(r.statusValue15, 0x7373);
    EXPECT_EQ(r.statusValue16, 0x7575);
    EXPECT_EQ(r.statusValue17, 0x77777777);
    // statusValue18 is signed, so 0x81818181 must come back as a negative 32-bit number.
    EXPECT_EQ(r.statusValue18, static_cast<int32_t>(0x81818181));
}

TEST(Decoder, FmdResultsFieldMappingAndCycleBits)
{
    // rangeIndex, statusValue4 and burstMode of a cycle result are copied from this last-STATUS
    // record, not read from the FMD frame. The values differ from the frame's so that the source
    // shows.
    StatusRecord last{};
    last.rangeIndex = 4;
    last.statusValue4 = 0x04040404;
    last.burstMode = 1;

    struct Case {
        uint16_t flags;
        int unitsInch;
        uint32_t bits;
    };
    // Worked examples: 0x003F gives 0x7E in millimetres but 0x7F in inches, so the inch bit is
    // 0x01. 0xFFFF still gives 0x7E, so only the low six flag bits count. Flag 0x0008 with inches
    // gives 0x11, so that flag maps to 0x10 and not to its own position.
    for (const Case &c : {Case{0x003F, 0, 0x7E}, Case{0x003F, 1, 0x7F}, Case{0xFFFF, 0, 0x7E},
                          Case{0x0001, 0, CYCLE_BIT__VALID},
                          Case{0x0003, 0, CYCLE_BIT__VALID | CYCLE_BIT__FLOODED},
                          Case{0x0010, 0, CYCLE_BIT__FINAL}, Case{0x0008, 1, 0x11},
                          Case{0x0020, 0, CYCLE_BIT__NOISY}, Case{0x0000, 1, CYCLE_BIT__UNITS_INCH}}) {
        const Bytes f = FmdResultsFrame(c.flags);
        FmdCycleResult r;
        ASSERT_EQ(RXMSGHANDLER_DecodeFmdResults(f.data(), f.size(), &last, c.unitsInch, &r),
                  ERROR__SUCCESS);
        EXPECT_EQ(r.statusBits, c.bits) << std::hex << c.flags << " inch " << c.unitsInch;
    }

    const Bytes f = FmdResultsFrame(0x0001);
    FmdCycleResult r;
    ASSERT_EQ(RXMSGHANDLER_DecodeFmdResults(f.data(), f.size(), &last, 0, &r), ERROR__SUCCESS);
    // 681 is the record's own size value set by the decoder, not the frame length of 839.
    EXPECT_EQ(r.size, 681);
    EXPECT_EQ(r.floodedPosition, 1234);
    EXPECT_EQ(r.memberDiameter, 2345);
    EXPECT_EQ(r.cycleValue1, 0x15151515);
    // These three come from the `last` record set up above, with no counterpart in the frame.
    EXPECT_EQ(r.rangeIndex, 4);
    EXPECT_EQ(r.statusValue4, 0x04040404);
    EXPECT_EQ(r.burstMode, 1);
    EXPECT_EQ(r.cycleValue2, 0x2121);
    EXPECT_EQ(r.cycleIndex, 2);
    EXPECT_EQ(r.gainDb, -5);
    EXPECT_EQ(r.cycleValue3, 0x2727);
    EXPECT_EQ(r.cycleValue4, 0x2929);
    EXPECT_EQ(r.cycleValue5, 0x31313131);
    for (int i = 0; i < 640; ++i)
        ASSERT_EQ(r.aScan[i], static_cast<uint8_t>(i * 3 + 1)) << i;

    // Without a last STATUS the copied fields are zero.
    ASSERT_EQ(RXMSGHANDLER_DecodeFmdResults(f.data(), f.size(), nullptr, 0, &r), ERROR__SUCCESS);
    EXPECT_EQ(r.rangeIndex, 0);
    EXPECT_EQ(r.statusValue4, 0);
    EXPECT_EQ(r.burstMode, 0);
}

TEST(Decoder, SystemTestResultsFieldMappingAndTime)
{
    // With TZ set to UTC the local broken-down time equals the UTC one, so the nine expected
    // values do not depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    struct tm when {};
    when.tm_year = 119;  // 2019-04-02 14:05:09
    when.tm_mon = 3;
    when.tm_mday = 2;
    when.tm_hour = 14;
    when.tm_min = 5;
    when.tm_sec = 9;
    const time_t now = timegm(&when);

    const Bytes f = SystemTestResultsFrame(SYSTEMTEST_CODE__RINGDOWN_HIGH);
    SystemTestResult r;
    ASSERT_EQ(RXMSGHANDLER_DecodeSystemTestResults(f.data(), f.size(), now, &r), ERROR__SUCCESS);
    EXPECT_EQ(r.size, 740);
    EXPECT_EQ(r.timeReceived, static_cast<int32_t>(now));
    // The values follow struct tm order: seconds, minutes, hours, day of month, month index, years
    // since 1900, weekday, day of year and the DST flag. Day of year 91 is 31+28+31 for the first
    // three months plus day 2, minus one. The DST flag is 0 under UTC.
    const int32_t expectedLocal[9] = {9, 5, 14, 2, 3, 119, 2, 91, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.timeReceivedLocal[i], expectedLocal[i]) << i;
    EXPECT_EQ(r.serialNumber, 0x07070707);
    EXPECT_EQ(r.resultCode, 7);
    EXPECT_EQ(r.systemTestValue1, 0x12121212);
    EXPECT_EQ(r.potDiameter, 325);
    // gainDb here is 0x2020 and not sign-extended, unlike the FMD gain, which came back as -5 from
    // 0xFFFB.
    EXPECT_EQ(r.gainDb, 0x2020);
    EXPECT_EQ(r.systemTestValue2, 0x2222);
    EXPECT_EQ(r.systemTestValue3, 0x24242424);
    EXPECT_EQ(r.signalPercent, 0x2828);
    EXPECT_EQ(r.noisePercent, 0x3030);
    EXPECT_EQ(r.ringdownNs, 0x32323232);
    EXPECT_EQ(r.systemTestValue4, 0x40000000 + 36);
    EXPECT_EQ(r.systemTestValue5, 0x40000000 + 40);
    EXPECT_EQ(r.systemTestValue6, 0x40000000 + 44);
    EXPECT_EQ(r.systemTestValue7, 0x40000000 + 48);
    EXPECT_EQ(r.systemTestValue8, 0x40000000 + 52);
    EXPECT_EQ(r.aScanRange, 0x56565656);
    for (int i = 0; i < 640; ++i)
        ASSERT_EQ(r.aScan[i], static_cast<uint8_t>(255 - i)) << i;

    // 0xFF in the result-code byte must decode as -1, so resultCode is read as a signed byte.
    const Bytes minus = SystemTestResultsFrame(0xFF);
    ASSERT_EQ(RXMSGHANDLER_DecodeSystemTestResults(minus.data(), minus.size(), now, &r),
              ERROR__SUCCESS);
    EXPECT_EQ(r.resultCode, -1);
}

TEST(Decoder, SystemTestStatusAndParamsFieldMapping)
{
    const Bytes s = SystemTestStatusFrame();
    SystemTestStatus st;
    ASSERT_EQ(RXMSGHANDLER_DecodeSystemTestStatus(s.data(), s.size(), &st), ERROR__SUCCESS);
    EXPECT_EQ(st.size, 28);
    EXPECT_EQ(st.systemTestStatusValue1, 0x07070707);
    EXPECT_EQ(st.systemTestStatusValue2, 0x1111);
    EXPECT_EQ(st.systemTestStatusValue3, 0x1313);
    EXPECT_EQ(st.systemTestStatusValue4, -2);
    EXPECT_EQ(st.systemTestStatusValue5, 0x16161616);
    EXPECT_EQ(st.signalLevel, 0x2020);
    EXPECT_EQ(st.flags, 0x22222226);
    // The frame supplies no bytes for reserved, so every one of them must come back zero.
    for (uint8_t b : st.reserved)
        EXPECT_EQ(b, 0);

    const Bytes p = ParamsFrame();
    FmdParams params;
    ASSERT_EQ(RXMSGHANDLER_DecodeParamsFMD(p.data(), p.size(), &params), ERROR__SUCCESS);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(params.param[i], 100 + i) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(params.extra[i], -(i + 1)) << i;
}

// A frame whose length differs from its code's by one, either in the length
// field or in the length handed in, is refused and leaves a zero record.
TEST(Decoder, WrongLengthsAreRefused)
{
    struct Kind {
        const char *name;
        uint16_t code;
        uint16_t length;
    };
    const Kind kinds[] = {{"STATUS", 0x0301, 87},         {"FMD_RESULTS", 0x0302, 839},
                          {"SYSTEMTEST_RESULTS", 0x0303, 702}, {"SYSTEMTEST_STATUS", 0x0305, 28},
                          {"PARAMS_FMD", 0x0306, 45}};
    // The five records share one union so that each call fills the same memory. Only the decoder
    // for the frame's code is called.
    auto decode = [](uint16_t code, const Bytes &f, size_t length) {
        union {
            StatusRecord s;
            FmdCycleResult c;
            SystemTestResult r;
            SystemTestStatus t;
            FmdParams p;
        } u;
        // The union is filled with 0xAB before each call. A zero field afterwards then shows the
        // decoder cleared the record on refusal, and is not left over from earlier memory.
        std::memset(&u, 0xAB, sizeof u);
        ResultCode rc = ERROR__SUCCESS;
        bool zero = false;
        auto allZero = [](const void *p, size_t n) {
            const uint8_t *b = static_cast<const uint8_t *>(p);
            for (size_t i = 0; i < n; ++i)
                if (b[i])
                    return false;
            return true;
        };
        switch (code) {
        case 0x0301:
            rc = RXMSGHANDLER_DecodeStatus(f.data(), length, &u.s);
            // Each kind samples a few fields and not the whole record. FmdParams alone is checked
            // byte for byte, at the 0x0306 case.
            zero = u.s.serialNumber == 0 && u.s.size == 0 && u.s.statusBits == 0;
            break;
        case 0x0302:
            // unitsInch is 1, so a record that had been decoded would carry at least the inch bit.
            // A zero statusBits therefore shows the decoder stopped.
            rc = RXMSGHANDLER_DecodeFmdResults(f.data(), length, nullptr, 1, &u.c);
            zero = u.c.size == 0 && u.c.statusBits == 0 && allZero(u.c.aScan, 640);
            break;
        case 0x0303:
            // The received time 1000 would have been stored in timeReceived, so a zero there means
            // nothing was decoded.
            rc = RXMSGHANDLER_DecodeSystemTestResults(f.data(), length, 1000, &u.r);
            zero = u.r.size == 0 && u.r.timeReceived == 0 && allZero(u.r.aScan, 640);
            break;
        case 0x0305:
            rc = RXMSGHANDLER_DecodeSystemTestStatus(f.data(), length, &u.t);
            zero = u.t.size == 0 && u.t.flags == 0;
            break;
        case 0x0306:
            rc = RXMSGHANDLER_DecodeParamsFMD(f.data(), length, &u.p);
            zero = allZero(&u.p, sizeof u.p);
            break;
        }
        return std::make_pair(rc, zero);
    };
    for (const Kind &k : kinds) {
        for (int delta : {-1, +1}) {
            // The image has one byte to spare, so a frame whose header claims length+1 still has
            // bytes to fill it.
            Bytes img(k.length + 1, 0x11);
            const Bytes f = sim::MakeFrameFromImage(k.code, static_cast<uint16_t>(k.length + delta), img);
            // The whole built frame is handed in, so the only mismatch is between the header's
            // length field and the length the code expects.
            const auto [rc, zero] = decode(k.code, f, f.size());
            EXPECT_EQ(rc, ERROR__DATA) << k.name << " length " << f.size();
            EXPECT_TRUE(zero) << k.name;
        }
        // Right length field, but fewer bytes handed in than it claims.
        Bytes img(k.length, 0x11);
        const Bytes f = sim::MakeFrameFromImage(k.code, k.length, img);
        // The header is right, but the buffer handed in is one byte shorter than the header says.
        EXPECT_EQ(decode(k.code, f, f.size() - 1).first, ERROR__DATA) << k.name << " short buffer";
        // Right length, wrong code for the decoder.
        const Bytes other = sim::MakeFrameFromImage(0x0304, k.length, img);
        EXPECT_EQ(decode(k.code, other, other.size()).first, ERROR__DATA) << k.name << " code";
    }
    // With no output record the result is NULL_POINTER even though the data is also null. When a
    // record is given, null data is refused as ERROR__DATA instead.
    EXPECT_EQ(RXMSGHANDLER_DecodeStatus(nullptr, 87, nullptr), ERROR__NULL_POINTER);
    StatusRecord s;
    EXPECT_EQ(RXMSGHANDLER_DecodeStatus(nullptr, 87, &s), ERROR__DATA);
}

// The last-status copy: replaced by each good STATUS, kept through frames
// that are dropped, and copied into the next cycle result.
TEST(Decoder, ProcessKeepsTheLastStatusForCycleResults)
{
    Bytes img = StatusImage();
    // rangeIndex 2 and statusValue4 0x00C0FFEE, the fields a cycle result copies, are changed from
    // StatusImage's values, so the stored copy can be told apart.
    PutU16(img, 24, 2);
    PutU32(img, 27, 0x00C0FFEE);
    const Bytes first = sim::MakeFrameFromImage(0x0301, 87, img);
    RXMSGHANDLER_ProcessRxMessage(first.data(), first.size());
    EXPECT_EQ(RXMSGHANDLER_GetLastStatus()->statusValue4, 0x00C0FFEE);
    EXPECT_EQ(RXMSGHANDLER_GetLastStatus()->rangeIndex, 2);

    // A STATUS of 88 bytes with a good CRC, an unused code, an unknown code
    // and frames too short for a header leave it unchanged.
    PutU32(img, 27, 0x0BADBAD0);
    const Bytes long88 = sim::MakeFrameFromImage(0x0301, 88, img);
    const Bytes unused = sim::MakeFrameFromImage(0x0304, 87, img);
    const Bytes unknown = sim::MakeFrameFromImage(0x0399, 87, img);
    for (const Bytes *f : {&long88, &unused, &unknown})
        RXMSGHANDLER_ProcessRxMessage(f->data(), f->size());
    // Five bytes are fewer than the seven-byte header, so the frame cannot be judged at all.
    RXMSGHANDLER_ProcessRxMessage(first.data(), 5);
    RXMSGHANDLER_ProcessRxMessage(nullptr, 87);
    EXPECT_EQ(RXMSGHANDLER_GetLastStatus()->statusValue4, 0x00C0FFEE);
    EXPECT_EQ(RXMSGHANDLER_GetLastStatus()->size, 71);

    // The other kinds decode through without touching it.
    for (const Bytes &f : {FmdResultsFrame(3), SystemTestResultsFrame(3), SystemTestStatusFrame(),
                           ParamsFrame()})
        RXMSGHANDLER_ProcessRxMessage(f.data(), f.size());
    EXPECT_EQ(RXMSGHANDLER_GetLastStatus()->statusValue4, 0x00C0FFEE);
}

}  // namespace
