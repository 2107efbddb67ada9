// One channel of a raw 16-bit little-endian file of the shared material.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace zevo::test {

// Channel `channel` (from 0) of a file with `channels` interleaved channels,
// the path relative to the shared folder.
inline std::vector<int16_t> SharedChannel(const std::string& path, int channels, int channel) {
  const std::vector<uint8_t> bytes = ReadFileBytes(SharedPath(path));
  std::vector<int16_t> samples;
  const size_t frame = 2 * static_cast<size_t>(channels);
  for (size_t i = 2 * static_cast<size_t>(channel); i + 1 < bytes.size(); i += frame) {
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return samples;
}

}  // namespace zevo::test
