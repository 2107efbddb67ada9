/*
 * Cuts the input into frames of N samples, reading on from wherever the source stands, so Read
 * must be called in frame order. Prepare comes first, as Read writes through raw pointers and
 * never resizes.
 */
#include "encode/frame_input.h"

#include <algorithm>

#include "format/pcm.h"

namespace zevo {

int FinalFrameLength(int N, int rem, bool adaptive) {
  if (!adaptive) return N;
  // The size guards keep a shortened frame at 128 samples or more; N = 2048 with rem = 600 exceeds
  // 512 and gives 1024.
  if (rem <= N / 4 && N >= 512) return N / 4;
  if (rem <= N / 2 && N >= 256) return N / 2;
  return N;
}

// Rounding up counts a partial frame: n = 5000 and N = 2048 give 3 frames, rem_ = 904.
FrameInput::FrameInput(const Settings& s, int64_t n, ByteSource& input)
    : s_(s), input_(input), frames_((n + s.N - 1) / s.N), rem_(static_cast<int>(n % s.N)) {}

void FrameInput::Prepare(FrameSamples& frame) const {
  frame.channel1.resize(static_cast<size_t>(s_.N));
  if (s_.StereoInput()) frame.channel2.resize(static_cast<size_t>(s_.N));
}

int FrameInput::Read(int64_t f, FrameSamples& frame) {
  frame.Nf = s_.N;
  frame.count = s_.N;
  frame.depth = s_.depth;
  if (f == frames_ - 1 && rem_ != 0) {
    frame.count = rem_;
    frame.Nf = FinalFrameLength(s_.N, rem_, s_.depth > 1);
    frame.depth = 1;
  }
  const int count = frame.count;
  int16_t* channel1 = frame.channel1.data();
  int16_t* channel2 = frame.channel2.data();
  const bool eightBit = s_.bytesPerSample == 1;
  int got = 0;
  if (!s_.StereoInput()) {
    got = eightBit ? ReadMono8(channel1, count, buff_, input_) : ReadMono16(channel1, count, s_.swap, buff_, input_);
  } else {
    got = eightBit ? ReadStereo8(channel1, channel2, count, buff_, input_)
                   : ReadStereo16(channel1, channel2, count, s_.swap, buff_, input_);
    std::fill(channel2 + count, channel2 + frame.Nf, 0);
  }
  // Clears samples an earlier frame left in a reused buffer; a whole frame has count equal to Nf,
  // so nothing is filled.
  std::fill(channel1 + count, channel1 + frame.Nf, 0);
  return got;
}

}  // namespace zevo
