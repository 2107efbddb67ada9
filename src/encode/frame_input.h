// The input cut into frames: each frame's samples per coded channel, read
// in frame order. Every frame holds N samples per channel but the final
// one, which holds what is left, followed by zeros up to the shortest
// length the depth allows for it (N / 4, N / 2 or N).
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"
#include "encode/settings.h"

namespace zevo {

// One frame's samples: channel 1 and (stereo input) channel 2, each Nf
// samples of which the first count are the signal and the rest zeros.
struct FrameSamples {
  std::vector<int16_t> channel1, channel2;
  int Nf = 0;
  int depth = 0;  // 1..3
  int count = 0;
};

// The length of the final partial frame of rem samples: the shortest of
// N / 4, N / 2 and N that holds them when the depth is adaptive, else N.
int FinalFrameLength(int N, int rem, bool adaptive);

class FrameInput {
 public:
  // n samples per channel from input, as the settings read them.
  FrameInput(const Settings& s, int64_t n, ByteSource& input);

  int64_t Frames() const { return frames_; }
  // Sizes a frame's channels for this stream (once per frame buffer).
  void Prepare(FrameSamples& frame) const;
  // Reads frame f (the next one): its samples, length and depth. Returns
  // the samples per channel the input held, fewer than count only at its
  // end (-n beyond it: the rest are zeros).
  int Read(int64_t f, FrameSamples& frame);

 private:
  const Settings& s_;
  ByteSource& input_;
  int64_t frames_;
  int rem_;  // samples of the final frame, 0 when it is whole
  std::vector<uint8_t> buff_;
};

}  // namespace zevo
