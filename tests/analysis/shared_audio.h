// Real audio for the analysis tests: one channel of a corpus file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace zevo::test {

// Channel `channel` of a raw 16-bit little-endian file with `channels` channels.
inline std::vector<int16_t> CorpusChannel(const std::string& name, int channels, int channel) {
  const std::vector<uint8_t> bytes = ReadFileBytes(SharedPath("corpus/" + name));
  std::vector<int16_t> samples;
  const size_t frame = 2 * static_cast<size_t>(channels);
  for (size_t i = 2 * static_cast<size_t>(channel); i + 1 < bytes.size(); i += frame) {
    samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return samples;
}

}  // namespace zevo::test
