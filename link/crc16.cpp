// Table-driven CRC-16/MODBUS: one table step per byte.
#include "link/crc16.h"

#include <array>

namespace {

// Reflected form of the CRC polynomial: bits are processed low bit first, so the shift goes right
// and this value is XORed in when a 1 bit drops out.
constexpr uint16_t kReflectedPolynomial = 0xA001;

// Entry n is the CRC state after eight bit steps starting from n. The main loop can then fold in a
// whole byte with one look-up instead of eight shifts.
constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        uint16_t crc = static_cast<uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kReflectedPolynomial)
                            : static_cast<uint16_t>(crc >> 1);
        table[n] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

// A null buffer returns the initial 0xFFFF, the same as a zero length.
uint16_t CRC_ComputeCRC16Checksum(const uint8_t *buffer, uint16_t length)
{
    uint16_t crc = 0xFFFF;
    if (!buffer)
        return crc;
    for (uint16_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ buffer[i]) & 0xFF]);
    return crc;
}
