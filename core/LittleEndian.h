// Little-endian fields of stored records and link frames, at byte offsets.
// The caller keeps every offset inside its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

inline void LE_PutU16(uint8_t *b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void LE_PutU32(uint8_t *b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    b[at + 2] = uint8_t(v >> 16);
    b[at + 3] = uint8_t(v >> 24);
}
inline uint16_t LE_GetU16(const uint8_t *b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline uint32_t LE_GetU32(const uint8_t *b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline int16_t LE_GetI16(const uint8_t *b, size_t at) { return int16_t(LE_GetU16(b, at)); }
inline int32_t LE_GetI32(const uint8_t *b, size_t at) { return int32_t(LE_GetU32(b, at)); }
