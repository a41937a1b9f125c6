/*
 * Builds and splits the simulator's serial frames. A frame has a 7-byte header (02 55 55, a 16-bit
 * code at offset 3 and the total frame length at offset 5), then the payload, then a 16-bit CRC
 * over everything before it, all little-endian. MakeFrame and MakeFrameFromImage produce frames
 * for sending. FrameParser collects received bytes through Add and hands out one frame per call to
 * Next. Because the CRC is appended low byte first, Crc16 over a whole frame including its CRC
 * gives 0, and the parser checks frames that way.
 */
#include "tools/simulator/SimFrame.h"

namespace sim {

uint16_t Crc16(const uint8_t *data, size_t length)
{
    // Reflected polynomial 0xA001, initial value 0xFFFF and no final XOR. Each byte is folded in
    // low bit first.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

void PutU8(Bytes &b, size_t offset, uint32_t value)
{
    // Writing past the end grows the vector with zeros up to the field, so an image can be filled
    // in any order.
    if (b.size() < offset + 1)
        b.resize(offset + 1);
    b[offset] = static_cast<uint8_t>(value);
}

void PutU16(Bytes &b, size_t offset, uint32_t value)
{
    PutU8(b, offset, value & 0xFF);
    PutU8(b, offset + 1, (value >> 8) & 0xFF);
}

void PutU32(Bytes &b, size_t offset, uint32_t value)
{
    PutU16(b, offset, value & 0xFFFF);
    PutU16(b, offset + 2, value >> 16);
}

uint16_t GetU16(const Bytes &b, size_t offset)
{
    // A field that does not fit reads as 0 instead of failing. GetU32 does the same for each half,
    // so a field with only its lower half inside reads as that half.
    if (offset + 2 > b.size())
        return 0;
    return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

uint32_t GetU32(const Bytes &b, size_t offset)
{
    return GetU16(b, offset) | (static_cast<uint32_t>(GetU16(b, offset + 2)) << 16);
}

Bytes MakeFrame(uint16_t code, const Bytes &payload, uint16_t lengthField)
{
    // The total counts header, payload and CRC: a 78-byte payload gives 7 + 78 + 2 = 87.
    const size_t length = 7 + payload.size() + 2;
    Bytes f(7, 0);
    f[0] = 0x02;
    f[1] = 0x55;
    f[2] = 0x55;
    PutU16(f, 3, code);
    PutU16(f, 5, lengthField ? lengthField : static_cast<uint32_t>(length));
    f.insert(f.end(), payload.begin(), payload.end());
    const uint16_t crc = Crc16(f.data(), f.size());
    // Appends the CRC low byte first at the current end.
    PutU16(f, f.size(), crc);
    return f;
}

Bytes MakeFrameFromImage(uint16_t code, uint16_t length, const Bytes &image)
{
    // The payload is length - 9 bytes, so the frame comes out exactly length bytes long: for
    // length 87 it copies image[7..84]. A length of 9 or less gives an empty payload, and bytes
    // past the image's end stay zero.
    Bytes payload(length > 9 ? length - 9 : 0, 0);
    for (size_t i = 0; i < payload.size() && 7 + i < image.size(); ++i)
        payload[i] = image[7 + i];
    return MakeFrame(code, payload);
}

void FrameParser::Add(const uint8_t *data, size_t count)
{
    pending_.insert(pending_.end(), data, data + count);
}

bool FrameParser::Next(ParsedFrame &out)
{
    for (;;) {
        size_t start = 0;
        // Scans for the 3-byte header. If none is found, it drops all but the last two bytes,
        // since an ending of 02 55 may be the start of a header split across reads, and counts the
        // dropped bytes in skipped_.
        while (start + 3 <= pending_.size() &&
               !(pending_[start] == 0x02 && pending_[start + 1] == 0x55 && pending_[start + 2] == 0x55))
            ++start;
        if (start + 3 > pending_.size()) {
            // Keep a possible start of a header at the end.
            const size_t keep = pending_.size() < 2 ? pending_.size() : 2;
            skipped_ += pending_.size() - keep;
            pending_.erase(pending_.begin(), pending_.end() - keep);
            return false;
        }
        skipped_ += start;
        pending_.erase(pending_.begin(), pending_.begin() + start);
        // A header was found, but its length field has not arrived yet.
        if (pending_.size() < 7)
            return false;
        const uint16_t length = GetU16(pending_, 5);
        // A length under 10 or over 4096 is taken as a false header: one byte is dropped and the
        // scan starts again.
        if (length < 10 || length > 4096) {
            pending_.erase(pending_.begin());
            ++skipped_;
            continue;
        }
        if (pending_.size() < length)
            return false;
        out.bytes.assign(pending_.begin(), pending_.begin() + length);
        out.code = GetU16(out.bytes, 3);
        // A bad CRC still yields the frame, with crcOk false, but drops only its first byte. The
        // bytes after it are scanned again, so a real frame inside them is not lost.
        out.crcOk = Crc16(out.bytes.data(), length) == 0;
        if (!out.crcOk) {
            // Not a frame after all: look again one byte further on.
            pending_.erase(pending_.begin());
            ++skipped_;
        } else {
            pending_.erase(pending_.begin(), pending_.begin() + length);
        }
        return true;
    }
}

}  // namespace sim
