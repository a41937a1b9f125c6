// CRC-16/MODBUS of link frames (reflected 0xA001, initial 0xFFFF, no final XOR).
#pragma once

#include <cstdint>

// CRC of the first length bytes; 0xFFFF for length 0. Computed over a whole
// frame including its CRC (low byte first) the result is 0.
uint16_t CRC_ComputeCRC16Checksum(const uint8_t *buffer, uint16_t length);
