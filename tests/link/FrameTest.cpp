// CRC, header check, frame receiver and read cursor on plain byte streams.
// Frames are built with the simulator's own framing, which computes its CRC
// bit by bit, so both sides are checked against each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/SerBufIF.h"
#include "link/crc16.h"
#include "tools/simulator/SimFrame.h"

namespace {

using sim::Bytes;

// The 78-byte payload plus nine framing bytes makes the 87-byte STATUS length. The marker in the
// first payload byte keeps frames built by different tests distinct.
Bytes StatusFrame(uint8_t marker = 0)
{
    Bytes payload(78, 0);
    payload[0] = marker;
    return sim::MakeFrame(0x0301, payload);
}

// Joins frames into one stream, in order, as the receiver would get them in a single read.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(Crc16, KnownVectors)
{
    const std::string check = "123456789";
    // The nine-character check string, a single zero byte and a six-byte request together fix the
    // polynomial, the bit order and the start value.
    EXPECT_EQ(CRC_ComputeCRC16Checksum(reinterpret_cast<const uint8_t *>(check.data()), 9), 0x4B37);
    const uint8_t zero = 0x00;
    EXPECT_EQ(CRC_ComputeCRC16Checksum(&zero, 1), 0x40BF);
    const uint8_t modbusRequest[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(CRC_ComputeCRC16Checksum(modbusRequest, 6), 0x0A84);
    // With no bytes the start value 0xFFFF comes back unchanged.
    EXPECT_EQ(CRC_ComputeCRC16Checksum(modbusRequest, 0), 0xFFFF);
}

TEST(Crc16, WholeFrameChecksToZeroAndAnyChangedByteFails)
{
    Bytes frame = StatusFrame(0x42);
    // Running the CRC over a whole frame, its own two CRC bytes included, gives zero. Feed uses
    // the same check on every frame the receiver hands out.
    ASSERT_EQ(CRC_ComputeCRC16Checksum(frame.data(), static_cast<uint16_t>(frame.size())), 0);
    for (size_t i = 0; i < frame.size(); ++i) {
        Bytes changed = frame;
        // A single changed bit in any byte, the CRC bytes included, must give a non-zero check.
        changed[i] ^= 0x01;
        EXPECT_NE(CRC_ComputeCRC16Checksum(changed.data(), static_cast<uint16_t>(changed.size())), 0)
            << "byte " << i;
    }
}

TEST(Crc16, MatchesBitwiseComputationOnLongData)
{
    // Repeatable pseudo-random data: each byte is the top eight bits of a linear congruential
    // state, so a failure can be replayed.
    Bytes data(4096);
    uint32_t seed = 7;
    for (uint8_t &b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    // These lengths are one byte, the STATUS and FMD frame sizes, and the largest frame the
    // receiver takes. All fit the uint16_t length argument.
    for (size_t len : {size_t(1), size_t(87), size_t(839), size_t(4096)})
        EXPECT_EQ(CRC_ComputeCRC16Checksum(data.data(), static_cast<uint16_t>(len)),
                  sim::Crc16(data.data(), len))
            << len;
}

TEST(FrameHeader, CheckTable)
{
    struct Case {
        const char *name;
        Bytes header;
        ResultCode expected;
    };
    const Bytes sig(kCommsModeSignature, kCommsModeSignature + 7);
    // Header layout: start byte 0x02, two sync bytes 0x55, then the code and the length, each
    // little-endian. So {0x00, 0x10} is 4096 and {0x01, 0x10} is 4097, and the accepted lengths
    // run from 10 to 4096.
    std::vector<Case> cases = {
        {"good", {0x02, 0x55, 0x55, 0x01, 0x03, 87, 0}, ERROR__SUCCESS},
        {"length 10", {0x02, 0x55, 0x55, 0x01, 0x03, 10, 0}, ERROR__SUCCESS},
        {"length 4096", {0x02, 0x55, 0x55, 0x01, 0x03, 0x00, 0x10}, ERROR__SUCCESS},
        {"length 9", {0x02, 0x55, 0x55, 0x01, 0x03, 9, 0}, ERROR__COMMAND},
        {"length 4097", {0x02, 0x55, 0x55, 0x01, 0x03, 0x01, 0x10}, ERROR__COMMAND},
        {"length 0", {0x02, 0x55, 0x55, 0x01, 0x03, 0, 0}, ERROR__COMMAND},
        {"bad start", {0x03, 0x55, 0x55, 0x01, 0x03, 87, 0}, ERROR__COMMAND},
        {"bad sync", {0x02, 0x55, 0x54, 0x01, 0x03, 87, 0}, ERROR__COMMAND},
        {"unknown code", {0x02, 0x55, 0x55, 0x34, 0x12, 87, 0}, ERROR__SUCCESS},
        {"signature", sig, ERROR__COMMS_MODE},
    };
    // Changing any single byte of the signature turns it into an ordinary bad header, so the
    // signature is only recognised when it matches exactly.
    for (size_t i = 0; i < sig.size(); ++i) {
        Bytes near = sig;
        near[i] ^= 0x10;
        cases.push_back({"signature with one byte changed", near, ERROR__COMMAND});
    }
    for (const Case &c : cases)
        EXPECT_EQ(SERBUFIF_CheckHeader(c.header.data()), c.expected) << c.name;
    EXPECT_EQ(SERBUFIF_CheckHeader(nullptr), ERROR__COMMAND);
}

// ---- Receiver -------------------------------------------------------------------

struct Step {
    // Bytes that arrive together. They may be empty, which only advances the clock.
    Bytes chunk;
    // Receiver time in seconds when this chunk arrives and its results are taken.
    double time;
};

struct Seen {
    int kind;
    uint16_t code;
    uint16_t length;
    // Whether the receiver asked for pending input to be dropped, copied from flushInput.
    int flush;
    // Set for the interface signature and for a stall, but for none of the plain bad-frame
    // results.
    int linkError;
    bool operator==(const Seen &o) const
    {
        return kind == o.kind && code == o.code && length == o.length && flush == o.flush &&
               linkError == o.linkError;
    }
};

// Lets gtest print a Seen when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    return os << "{kind " << s.kind << ", code " << std::hex << s.code << std::dec << ", length "
              << s.length << ", flush " << s.flush << ", linkError " << s.linkError << "}";
}

// Feeds each chunk at its time and takes results until none is left; the
// NONE results are left out. Good frames are checked against their CRC.
std::vector<Seen> Feed(SerBufReceiver &rx, const std::vector<Step> &steps)
{
    std::vector<Seen> seen;
    for (const Step &s : steps) {
        size_t done = 0;
        // RxAdd may take only part of a chunk when the buffer is short of space. So results are
        // drained and the rest of the chunk added again until all of it is in.
        do {
            done += SERBUFIF_RxAdd(&rx, s.chunk.data() + done, s.chunk.size() - done);
            for (;;) {
                SerBufRxResult r;
                const ResultCode rc = SERBUFIF_RxTake(&rx, s.time, &r);
                // NONE means more bytes are needed. Its result code must be NO_RX_COMMAND, and it
                // is left out of the list.
                if (r.kind == SERBUF_RX__NONE) {
                    EXPECT_EQ(rc, ERROR__NO_RX_COMMAND);
                    break;
                }
                if (r.kind == SERBUF_RX__FRAME) {
                    EXPECT_EQ(rc, ERROR__SUCCESS);
                    EXPECT_EQ(sim::Crc16(r.frame, r.length), 0);
                }
                // The code is kept only for frames, so every other kind compares with code 0.
                seen.push_back({r.kind, r.kind == SERBUF_RX__FRAME ? r.code : uint16_t(0),
                                r.length, r.flushInput, r.linkError});
            }
        } while (done < s.chunk.size());
    }
    return seen;
}

constexpr int F = SERBUF_RX__FRAME;

TEST(FrameReceiver, BadInputTable)
{
    const Bytes status = StatusFrame();
    const Bytes sig(kCommsModeSignature, kCommsModeSignature + 7);
    Bytes badCrc = status;
    // Byte 85 of the 87 is one of the two CRC bytes, so the body is intact and only the check
    // fails.
    badCrc[85] ^= 0xFF;
    const Bytes garbage = {0xA5, 0x13, 0x00, 0xFF, 0x11};
    const Bytes shortLength = {0x02, 0x55, 0x55, 0x01, 0x03, 9, 0, 0, 0, 0};
    const Bytes longLength = {0x02, 0x55, 0x55, 0x01, 0x03, 0x01, 0x10, 0, 0, 0};
    // The length is 88 and the code is STATUS. The receiver passes it on because length checks for
    // a code are not its job.
    const Bytes status88 = sim::MakeFrame(0x0301, Bytes(79, 0));
    const Bytes unknown = sim::MakeFrame(0x0399, Bytes{1, 2, 3});
    const Bytes firstHalf(status.begin(), status.begin() + 40);
    const Bytes secondHalf(status.begin() + 40, status.end());
    // One payload byte makes the ten-byte frame, the shortest length the header check accepts.
    const Bytes min10 = sim::MakeFrame(0x0301, Bytes{0x77});
    Bytes nearSig = sig;
    // Differs from the signature in one byte, so it is judged as an ordinary bad header.
    nearSig[4] = 0xF8;

    const Seen frame87{F, 0x0301, 87, 0, 0};
    const Seen badHeader{SERBUF_RX__BAD_HEADER, 0, 0, 1, 0};
    const Seen commsMode{SERBUF_RX__COMMS_MODE, 0, 0, 1, 1};
    const Seen crcError{SERBUF_RX__BAD_CRC, 0, 0, 1, 0};
    const Seen stalled{SERBUF_RX__STALLED, 0, 0, 1, 1};

    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<Seen> expected;
    };
    const std::vector<Case> cases = {
        {"one good frame", {{status, 0}}, {frame87}},
        {"bad CRC drops the rest of the chunk, next chunk is read",
         {{Concat({badCrc, status}), 0}, {status, 0.1}},
         {crcError, frame87}},
        {"garbage before a frame loses that frame", {{Concat({garbage, status}), 0}, {status, 0.1}},
         {badHeader, frame87}},
        {"header length 9", {{shortLength, 0}, {status, 0.1}}, {badHeader, frame87}},
        {"header length 4097", {{longLength, 0}, {status, 0.1}}, {badHeader, frame87}},
        {"STATUS of 88 bytes is passed on", {{status88, 0}}, {{F, 0x0301, 88, 0, 0}}},
        {"unknown code is passed on", {{unknown, 0}}, {{F, 0x0399, 12, 0, 0}}},
        {"shortest frame", {{min10, 0}}, {{F, 0x0301, 10, 0, 0}}},
        {"body just in time", {{firstHalf, 0}, {secondHalf, 0.99}}, {frame87}},
        {"body stalled past 1.0 s; late rest is a bad header",
         {{firstHalf, 0}, {{}, 0.5}, {{}, 1.0}, {secondHalf, 1.2}},
         {stalled, badHeader}},
        {"frame split in three",
         {{Bytes(status.begin(), status.begin() + 3), 0},
          {Bytes(status.begin() + 3, status.begin() + 50), 0.01},
          {Bytes(status.begin() + 50, status.end()), 0.02}},
         {frame87}},
        {"several frames in one chunk", {{Concat({status, min10, status}), 0}},
         {frame87, {F, 0x0301, 10, 0, 0}, frame87}},
        {"interface signature", {{Concat({sig, status}), 0}, {status, 0.1}}, {commsMode, frame87}},
        {"near signature is an ordinary bad header", {{Concat({nearSig, status}), 0}},
         {badHeader}},
        {"six bytes wait for the seventh",
         {{Bytes(status.begin(), status.begin() + 6), 0},
          {Bytes(status.begin() + 6, status.end()), 0.05}},
         {frame87}},
    };
    for (const Case &c : cases) {
        // A fresh receiver for each case, so no state carries over between cases.
        SerBufReceiver rx;
        SERBUFIF_RxReset(&rx);
        EXPECT_EQ(Feed(rx, c.steps), c.expected) << c.name;
    }
}

TEST(FrameReceiver, ResultCodesFollowTheKind)
{
    const Bytes sig(kCommsModeSignature, kCommsModeSignature + 7);
    Bytes badCrc = StatusFrame();
    badCrc[20] ^= 1;
    struct Case {
        Bytes input;
        ResultCode rc;
    };
    // A frame gives SUCCESS and an incomplete header gives NO_RX_COMMAND. The signature, a bad CRC
    // and a bad header all give ERROR__DATA, whatever their kind.
    for (const Case &c : std::vector<Case>{{StatusFrame(), ERROR__SUCCESS},
                                           {sig, ERROR__DATA},
                                           {badCrc, ERROR__DATA},
                                           {Bytes{0x11, 2, 3, 4, 5, 6, 7}, ERROR__DATA},
                                           {Bytes{2, 0x55, 0x55}, ERROR__NO_RX_COMMAND}}) {
        SerBufReceiver rx;
        SERBUFIF_RxReset(&rx);
        SERBUFIF_RxAdd(&rx, c.input.data(), c.input.size());
        SerBufRxResult r;
        EXPECT_EQ(SERBUFIF_RxTake(&rx, 0, &r), c.rc);
    }
}

TEST(FrameReceiver, StallDeadlineIsTakenWhenTheHeaderIsFirstSeen)
{
    const Bytes status = StatusFrame();
    SerBufReceiver rx;
    SERBUFIF_RxReset(&rx);
    SerBufRxResult r;
    // Header seen at 10.0: still waiting at 10.9, stalled at 11.0.
    SERBUFIF_RxAdd(&rx, status.data(), 30);
    // The deadline is set at this Take, the first one to see a whole header, not at the Add. Here
    // it becomes 10.0 + 1.0.
    SERBUFIF_RxTake(&rx, 10.0, &r);
    EXPECT_EQ(r.kind, SERBUF_RX__NONE);
    SERBUFIF_RxAdd(&rx, status.data() + 30, 30);
    SERBUFIF_RxTake(&rx, 10.9, &r);
    EXPECT_EQ(r.kind, SERBUF_RX__NONE);
    // Exactly at the deadline counts as stalled, so the limit is reached at 11.0 and not after it.
    SERBUFIF_RxTake(&rx, 11.0, &r);
    EXPECT_EQ(r.kind, SERBUF_RX__STALLED);
    // After the stall the receiver starts afresh with a new deadline.
    SERBUFIF_RxAdd(&rx, status.data(), 30);
    // The header seen at 20.0 sets a new deadline of 21.0, which the rest of the frame arrives
    // before.
    SERBUFIF_RxTake(&rx, 20.0, &r);
    SERBUFIF_RxAdd(&rx, status.data() + 30, status.size() - 30);
    SERBUFIF_RxTake(&rx, 20.5, &r);
    EXPECT_EQ(r.kind, SERBUF_RX__FRAME);
}

TEST(FrameReceiver, LargestFrameFillsTheBufferAndSpaceLimitsWhatIsAdded)
{
    // 4096 minus the nine framing bytes gives a frame of exactly 4096 bytes, the whole buffer.
    Bytes payload(4096 - 9);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    const Bytes big = sim::MakeFrame(0x0302, payload);
    const Bytes stream = Concat({big, StatusFrame()});

    SerBufReceiver rx;
    SERBUFIF_RxReset(&rx);
    EXPECT_EQ(SERBUFIF_RxSpace(&rx), 4096u);
    // More than fits: only the buffer's worth is taken.
    EXPECT_EQ(SERBUFIF_RxAdd(&rx, stream.data(), stream.size()), 4096u);
    EXPECT_EQ(SERBUFIF_RxSpace(&rx), 0u);
    SerBufRxResult r;
    ASSERT_EQ(SERBUFIF_RxTake(&rx, 0, &r), ERROR__SUCCESS);
    ASSERT_EQ(r.length, 4096);
    // The frame pointer points into the receiver's own buffer, which still holds all 4096 bytes
    // here.
    EXPECT_TRUE(std::equal(big.begin(), big.end(), r.frame));
    // The frame handed out is released by the next call.
    EXPECT_EQ(SERBUFIF_RxSpace(&rx), 4096u);
    // The 87 bytes left after the big frame are the STATUS frame, which now fits.
    EXPECT_EQ(SERBUFIF_RxAdd(&rx, stream.data() + 4096, 87), 87u);
    ASSERT_EQ(SERBUFIF_RxTake(&rx, 0, &r), ERROR__SUCCESS);
    EXPECT_EQ(r.length, 87);
}

TEST(FrameReceiver, ResetDropsAHalfFrame)
{
    const Bytes status = StatusFrame();
    SerBufReceiver rx;
    SERBUFIF_RxReset(&rx);
    SerBufRxResult r;
    SERBUFIF_RxAdd(&rx, status.data(), 50);
    SERBUFIF_RxTake(&rx, 0, &r);
    // Without the reset, the 50 bytes already held would be joined with the new frame and read as
    // one frame.
    SERBUFIF_RxReset(&rx);
    SERBUFIF_RxAdd(&rx, status.data(), status.size());
    EXPECT_EQ(SERBUFIF_RxTake(&rx, 0, &r), ERROR__SUCCESS);
    EXPECT_EQ(r.kind, SERBUF_RX__FRAME);
}

// ---- Read cursor ----------------------------------------------------------------

TEST(ReadCursor, LittleEndianSignedReads)
{
    // Bytes read in order: an int8 of -2, a little-endian int16 0x1234, an int16 of -1 from
    // 0xFFFF, then an int32 0x12345678. That makes 1+2+2+4 = 9 bytes, so the final 0xAA stays
    // unread.
    const uint8_t data[] = {0xFE, 0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xAA};
    SerBufCursor c = SERBUFIF_Create(data, sizeof data);
    EXPECT_EQ(SERBUFIF_GetINT8(&c), -2);
    EXPECT_EQ(SERBUFIF_GetINT16(&c), 0x1234);
    EXPECT_EQ(SERBUFIF_GetINT16(&c), -1);
    EXPECT_EQ(SERBUFIF_GetINT32(&c), 0x12345678);
    EXPECT_EQ(c.cursor, 9u);
    EXPECT_EQ(c.overrun, 0);
}

TEST(ReadCursor, NeverReadsPastItsLength)
{
    // Bytes past the length are poison: a read that reached them would show.
    const uint8_t data[] = {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    struct Case {
        const char *name;
        int op;  // 0 int8 after 3, 1 int16 at 2, 2 int32 at 0, 3 array of 4, 4 move 4
    };
    for (const Case &k : {Case{"int8", 0}, Case{"int16", 1}, Case{"int32", 2}, Case{"array", 3},
                          Case{"move", 4}}) {
        // The cursor is given length 3 of the eight bytes, so every case below asks for more than
        // it holds.
        SerBufCursor c = SERBUFIF_Create(data, 3);
        uint8_t out[4] = {9, 9, 9, 9};
        switch (k.op) {
        case 0:
            SERBUFIF_MoveForward(&c, 3);
            EXPECT_EQ(SERBUFIF_GetINT8(&c), 0) << k.name;
            break;
        case 1:
            SERBUFIF_MoveForward(&c, 2);
            // Only one byte remains at offset 2. The read must return 0, not a value half made of
            // that byte and a poison byte.
            EXPECT_EQ(SERBUFIF_GetINT16(&c), 0) << k.name;
            break;
        case 2: EXPECT_EQ(SERBUFIF_GetINT32(&c), 0) << k.name; break;
        case 3:
            SERBUFIF_BYTE_ARRAY(&c, out, 4);
            for (uint8_t b : out)
                EXPECT_EQ(b, 0) << k.name;
            break;
        case 4: SERBUFIF_MoveForward(&c, 4); break;
        }
        EXPECT_EQ(c.overrun, 1) << k.name;
        // After an overrun the cursor still points no further than the length, so later reads
        // cannot reach the poison bytes.
        EXPECT_LE(c.cursor, 3u) << k.name;
        // Once overrun, every further read stays at zero.
        EXPECT_EQ(SERBUFIF_GetINT8(&c), 0) << k.name;
    }
}

}  // namespace
