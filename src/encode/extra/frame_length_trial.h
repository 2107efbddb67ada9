// -e's frame length. Long frames cost less side information and resolve
// tones better; short ones allow shorter sub-blocks (a frame holds at most
// four). Which is smaller depends on the music, so without -b, -e codes a
// few stretches of the input's first samples at both lengths and takes the
// length that needs fewer bytes. Those samples are read once and replayed
// to the encoder, so a pipe gives the same stream as a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/byte_io.h"
#include "encode/encoder.h"
#include "encode/settings.h"

namespace zevo {

// The frame length -e starts from without -b.
int ExtraFrameLength(const EncoderOptions& options, int depth);
// Whether a trial chooses between that length and the shorter one.
bool ExtraTriesFrameLengths(int N);

// The frame length of fewer bytes for the samples (the input's first window
// samples per channel, as the settings read them) of an input of n samples
// per channel: stretches of them coded at both lengths, or all of them
// when n <= window.
int TrialFrameLength(const Settings& s, std::span<const uint8_t> samples, int64_t window, int64_t n);

class FrameLengthTrial {
 public:
  // For s.chooseN: drops the skip discarded bytes (skip becomes 0), reads
  // the saved bytes and the trial's samples ahead, and sets s's frame
  // length by the trial when the input held them all.
  FrameLengthTrial(Settings& s, int64_t n, ByteSource& input, int64_t& skip);
  // The input from where the trial began: the bytes it read ahead, then
  // the rest.
  ByteSource& Input() { return *replay_; }

 private:
  std::vector<uint8_t> ahead_;
  std::optional<PrefixedSource> replay_;
};

}  // namespace zevo
