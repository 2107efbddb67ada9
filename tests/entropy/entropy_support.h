// Helpers of the entropy tests: expected fatal errors and bit strings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fatal.h"

namespace zevo::test {

// Runs an action that must end with a fatal error and hands the error back.
template <typename F>
FatalError CatchFatal(F&& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error;
  }
  ADD_FAILURE() << "no fatal error";
  return FatalError("", MessageStream::None, 0);
}

// The text of a FatalExit message.
inline std::string StdoutMessage(const std::string& message) { return "\n" + message + "\n"; }

// A string of '0' and '1', most significant bit first, padded with zero-bits.
inline std::vector<uint8_t> PackBits(const std::string& bits) {
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

}  // namespace zevo::test
