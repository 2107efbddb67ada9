/*
 * Holds Crc32 to the well-known check value and to a slow bitwise reference, for data given whole
 * and for data given in pieces, each call taking the CRC so far as its third argument.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zevo {
namespace {

// The definition, a bit at a time.
uint32_t BitwiseCrc32(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : data) {
    crc ^= byte;
    // The low bit leaves first, so the polynomial is in its bit-reversed form.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

TEST(Crc32, IsTheCommonCrc) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(check, sizeof check), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Every length around the eight-byte steps, whole and continued piece by piece.
TEST(Crc32, AgreesWithTheDefinitionInAnyPieces) {
  std::mt19937 random(7);
  for (size_t n = 0; n < 70; ++n) {
    std::vector<uint8_t> data(n);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const uint32_t expected = BitwiseCrc32(data);
    EXPECT_EQ(Crc32(data.data(), n), expected) << n;
    uint32_t crc = 0;
    // Pieces run 1, 2, .. 11 and start over; min cuts the last, so n = 5 goes as 1, 2, 2.
    for (size_t i = 0, piece = 1; i < n; i += piece, piece = piece % 11 + 1) {
      crc = Crc32(data.data() + i, std::min(piece, n - i), crc);
    }
    EXPECT_EQ(crc, expected) << n << " in pieces";
  }
}

}  // namespace
}  // namespace zevo
