// The instrument's side of the frame format, written apart from link/ so the
// simulator checks the program's framing rather than sharing its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS, bit by bit.
uint16_t Crc16(const uint8_t *data, size_t length);

// Little-endian field writers; the vector grows to hold the field.
void PutU8(Bytes &b, size_t offset, uint32_t value);
void PutU16(Bytes &b, size_t offset, uint32_t value);
void PutU32(Bytes &b, size_t offset, uint32_t value);
uint16_t GetU16(const Bytes &b, size_t offset);
uint32_t GetU32(const Bytes &b, size_t offset);

// A whole frame: header, payload, CRC. lengthField overrides the length
// written in the header (0: the true length).
Bytes MakeFrame(uint16_t code, const Bytes &payload, uint16_t lengthField = 0);
// A frame of the given total length whose payload bytes are taken from a
// frame-offset image: image[7 .. length-3] (image shorter: zeros).
Bytes MakeFrameFromImage(uint16_t code, uint16_t length, const Bytes &image);

// Splits a byte stream into frames: hunts for 02 55 55, takes the length, and
// checks the CRC. Bytes that do not start a frame are skipped.
struct ParsedFrame {
    Bytes bytes;
    uint16_t code = 0;
    bool crcOk = false;
};

class FrameParser {
public:
    void Add(const uint8_t *data, size_t count);
    // Next complete frame; false when none is complete yet.
    bool Next(ParsedFrame &out);
    size_t Skipped() const { return skipped_; }

private:
    Bytes pending_;
    size_t skipped_ = 0;
};

}  // namespace sim
