/*
 * Checks Md5 against known digests, then checks that splitting the same bytes over many Update
 * calls leaves the digest as it was.
 */
#include "common/md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zevo {
namespace {

std::string DigestOf(const std::string& text) {
  Md5 md5;
  md5.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return Hex(md5.Finish());
}

TEST(Md5, GivesTheDigestsOfTheRfcSuite) {
  const struct {
    std::string text, digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : suite) EXPECT_EQ(DigestOf(c.text), c.digest) << '"' << c.text << '"';
}

// Padding fills the last block or spills into one more; pieces of any size
// give the digest of the whole.
TEST(Md5, DoesNotDependOnHowTheBytesAreHandedOver) {
  // Padding needs 9 bytes, a marker and an 8-byte length: 55 bytes still fit one 64-byte block, 56
  // need a second, and 119 and 120 are the same edge one block on.
  for (const size_t n : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string whole = DigestOf(std::string(bytes.begin(), bytes.end()));
    Md5 md5;
    // Pieces of 1 to 13 bytes add up to 91 a round, not a multiple of 64, so block edges fall at
    // different places within a piece.
    for (size_t i = 0, piece = 1; i < n; i += piece, piece = piece % 13 + 1) {
      md5.Update(bytes.data() + i, std::min(piece, n - i));
    }
    EXPECT_EQ(Hex(md5.Finish()), whole) << n << " bytes";
  }
}

}  // namespace
}  // namespace zevo
