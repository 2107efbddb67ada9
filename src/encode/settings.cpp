/*
 * Turns the raw options into one Settings value, ending the program at the first invalid one.
 * ValidateOptions works in dependency order: the mode decides the channel flags, the depth and
 * extra decide the default frame length, and the length is checked before SetFrameLength packs it
 * into the flags.
 */
#include "encode/settings.h"

#include "common/fatal.h"
#include "common/thread_count.h"
#include "encode/extra/frame_length_trial.h"
#include "format/format.h"
#include "format/stream_header.h"

namespace zevo {

namespace {

// Clearing the lowest set bit leaves 0 just for a power of two: 512 & 511 is 0, but 768 & 767 is
// 512. The lower bound must be positive, since 0 would pass the bit test.
bool IsPowerOfTwoIn(int n, int lowest, int highest) {
  return n >= lowest && n <= highest && (n & (n - 1)) == 0;
}

// The mono channel and joint stereo options count only for two input channels; 0 channels is
// treated as mono.
ChannelMode DeriveChannelMode(const EncoderOptions& options) {
  if (options.channels != 2) return ChannelMode::MonoInput;
  if (options.monoChannel == 1) return ChannelMode::FirstChannelOnly;
  if (options.monoChannel == 2) return ChannelMode::SecondChannelOnly;
  return options.jointStereo > 0 ? ChannelMode::JointStereo : ChannelMode::SeparateStereo;
}

}  // namespace

// Rounds up when n is no power of two: 2048 gives 11, 2049 gives 12.
int Log2(int n) {
  int logm = 0;
  while ((1 << logm) < n) ++logm;
  return logm;
}

// The old field is cleared first, so a later call can change N without disturbing the other flags.
// N is not checked here: a logarithm below kMinLogm would turn negative and set bits outside the
// field.
void SetFrameLength(Settings& s, int N) {
  s.N = N;
  s.flags = static_cast<uint8_t>((s.flags & ~kFrameLengthMask) | (Log2(N) - kMinLogm));
}

Settings ValidateOptions(const EncoderOptions& options) {
  Settings s;
  if (options.monoChannel < 0 || options.monoChannel > 2) {
    FatalExit("invalid mono channel number, program terminated");
  }
  if (options.channels < 0 || options.channels > 2) FatalExit("invalid number of channels, program terminated");
  s.mode = DeriveChannelMode(options);
  if (s.CodedChannels() == 2) s.flags |= kStereoFlag;
  if (s.mode == ChannelMode::JointStereo) s.flags |= kJointStereoFlag;
  if (options.sampleCount < 0 || options.sampleCount == 1) {
    FatalExit("invalid number of samples, program terminated");
  }
  if (options.discardBytes < 0) FatalExit("invalid number of discarded bytes, program terminated");
  if (options.savedBytes < 0 || options.savedBytes > kMaxSavedBytes) {
    FatalExit("invalid number of saved bytes, program terminated");
  }
  if (options.discardBytes != 0 && options.savedBytes != 0) {
    FatalExit("-d and -u cannot be combined (both set where the samples begin), program terminated");
  }
  s.skip = options.discardBytes;
  if (options.savedBytes != 0) {
    s.skip = options.savedBytes;
    s.savedBytes = options.savedBytes;
    s.flags |= kSavedBytesFlag;
  }
  if (options.adaptationDepth < 0 || options.adaptationDepth > 3) {
    FatalExit("invalid adaptation depth, program terminated");
  }
  s.depth = options.adaptationDepth == 0 ? 3 : options.adaptationDepth;
  s.extra = options.extra != 0;
  // An explicit block length wins over both defaults. The depth must be settled by now, because
  // ExtraFrameLength takes it.
  s.N = options.blockLength != 0 ? options.blockLength : s.extra ? ExtraFrameLength(options, s.depth) : 2048;
  s.chooseN = s.extra && options.blockLength == 0 && ExtraTriesFrameLengths(s.N);
  // Adaptive blocks need N of at least 512. Depth 1 allows 128, but a given sample count must then
  // fill at least one block: N = 256 passes at depth 1 and fails at depth 2.
  if (s.depth > 1) {
    if (!IsPowerOfTwoIn(s.N, 512, 4096)) FatalExit("invalid maximum block length, program terminated");
    s.flags |= kAdaptiveBlocksFlag;
  } else if (!IsPowerOfTwoIn(s.N, 128, 4096) || (options.sampleCount != 0 && options.sampleCount < s.N)) {
    FatalExit("invalid block length, program terminated");
  }
  SetFrameLength(s, s.N);
  s.swap = options.swapBytes != 0;
  if (options.eightBit != 0) {
    s.flags |= kEightBitFlag;
    // Single bytes have no order to swap, so this overrides the swap option set just above.
    s.swap = false;
    s.bytesPerSample = 1;
  }
  s.sampleCount = options.sampleCount;
  s.threads = ResolveThreadCount(options.threads);
  return s;
}

}  // namespace zevo
