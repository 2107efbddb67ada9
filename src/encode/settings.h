// One stream's compression settings: the command line's options validated,
// with the defaults applied, and what follows from them (the header's
// flags, the coded channels, the frame coder).
#pragma once

#include <cstdint>

#include "encode/encoder.h"

namespace zevo {

enum class ChannelMode { MonoInput, FirstChannelOnly, SecondChannelOnly, SeparateStereo, JointStereo };

// Which of the input's channels a stream of the mode codes.
inline bool CodesChannel1(ChannelMode mode) { return mode != ChannelMode::SecondChannelOnly; }
inline bool CodesChannel2(ChannelMode mode) {
  return mode == ChannelMode::SecondChannelOnly || mode == ChannelMode::SeparateStereo ||
         mode == ChannelMode::JointStereo;
}

// The default encoder; the searching one of -e; or -e without its final
// polish of each record, enough to compare frame lengths by.
enum class CoderKind { Standard, Extra, ExtraUnpolished };

struct Settings {
  ChannelMode mode = ChannelMode::MonoInput;
  uint8_t flags = 0;  // the stream header's
  int N = 2048;
  int depth = 3;
  int64_t skip = 0;  // bytes before the samples: discarded, or saved
  bool swap = false;
  int bytesPerSample = 2;
  int savedBytes = 0;
  int64_t sampleCount = 0;  // -n, 0: from the file size
  int threads = 1;
  bool extra = false;
  bool chooseN = false;  // -e without -b: N is chosen by a trial
  bool trial = false;    // coding for that trial

  CoderKind Coder() const {
    return !extra ? CoderKind::Standard : trial ? CoderKind::ExtraUnpolished : CoderKind::Extra;
  }
  bool StereoInput() const { return mode != ChannelMode::MonoInput; }
  // Bytes of one sample of every input channel.
  int InputFrameBytes() const { return bytesPerSample * (StereoInput() ? 2 : 1); }
  int CodedChannels() const {
    return mode == ChannelMode::SeparateStereo || mode == ChannelMode::JointStereo ? 2 : 1;
  }
};

// The settings of the options; a FatalError with the option's message when
// one is invalid.
Settings ValidateOptions(const EncoderOptions& options);

// N and the header's frame-length field (N a power of two, 128..4096).
void SetFrameLength(Settings& s, int N);

// log2 of a power of two.
int Log2(int n);

}  // namespace zevo
