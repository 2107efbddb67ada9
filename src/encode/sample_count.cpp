/*
 * Works out the sample count from the bytes left in the input and the skip in the settings. An
 * unknown size, a size shorter than the skip, a partial frame or a count beyond 32 bits ends the
 * program through FatalExit, so a returned value is usable as it is.
 */
#include "encode/sample_count.h"

#include <optional>

#include "common/fatal.h"

namespace zevo {

void SavedBytesMissing(uint64_t got, int savedBytes) {
  FatalExit(Format("the input file holds only %llu of the %d bytes to be saved, program terminated",
                   static_cast<unsigned long long>(got), savedBytes));
}

int64_t CountSamples(const Settings& s, ByteSource& input) {
  const std::optional<uint64_t> size = input.Remaining();
  if (!size) FatalExit("the size of the input file cannot be determined; -n gives the sample count, program terminated");
  // Signed, so that an input shorter than the skip shows as negative instead of wrapping to a huge
  // count.
  const int64_t bytes = static_cast<int64_t>(*size) - s.skip;
  if (bytes < 0) {
    if (s.savedBytes != 0) SavedBytesMissing(*size, s.savedBytes);
    FatalExit(Format("the input file holds %lld bytes, fewer than the %lld to be skipped, program terminated",
                     static_cast<long long>(*size), static_cast<long long>(s.skip)));
  }
  // Counts both input channels even when one is coded: 16-bit stereo has 4 bytes, so 1002 bytes
  // leave 2 over and are refused.
  const int64_t frameBytes = s.InputFrameBytes();
  const int64_t leftover = bytes % frameBytes;
  if (leftover != 0) {
    FatalExit(Format("the input ends with %lld byte(s) that do not make a whole %s; -n codes an explicit "
                     "sample count, program terminated",
                     static_cast<long long>(leftover), s.StereoInput() ? "stereo sample pair" : "sample"));
  }
  const int64_t n = bytes / frameBytes;
  if (n > static_cast<int64_t>(UINT32_MAX)) {
    FatalExit(Format("the input holds %lld samples per channel, more than a stream can announce (%lu), "
                     "program terminated",
                     static_cast<long long>(n), static_cast<unsigned long>(UINT32_MAX)));
  }
  return n;
}

}  // namespace zevo
