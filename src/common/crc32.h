// The common CRC-32 (polynomial 0xEDB88320, reflected, initial and final
// value 0xFFFFFFFF): Crc32 of "123456789" is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevo {

// Continues a CRC over more bytes; start with crc = 0.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0);

}  // namespace zevo
