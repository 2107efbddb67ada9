// Compression followed by extraction gives the input back byte for byte:
// real audio and synthetic signals, every channel mode, block length,
// depth and kind of final frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "codec_support.h"
#include "test_support.h"

namespace zevo::test {
namespace {

// One set of encoder options to try, with the swap flag that Decode needs so that the restored
// bytes can be compared with the unswapped input. A mode that sets swapBytes must also set
// swapOnExtract, or the samples come back with their bytes exchanged.
struct Mode {
  const char* name;
  EncoderOptions options;
  bool swapOnExtract = false;
};

// Sets just the listed fields through member pointers; the others keep the defaults of
// EncoderOptions, so a mode shows only what it changes.
EncoderOptions Options(std::initializer_list<std::pair<int32_t EncoderOptions::*, int32_t>> fields) {
  EncoderOptions o;
  for (const auto& [field, value] : fields) o.*field = value;
  return o;
}

using O = EncoderOptions;

// The bytes that extraction must restore: the saved bytes and n samples per
// channel, without discarded bytes and, for mono coding, only that channel.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& input, const EncoderOptions& o) {
  const size_t sampleBytes = o.eightBit ? 1 : 2;
  // Saved and discarded bytes are both left out of the coded samples, but only saved ones return.
  // With savedBytes 44 the result is bytes 0 to 43 followed by the samples from 44 on; with
  // discardBytes 8 it starts directly at byte 8.
  const size_t skip = static_cast<size_t>(o.savedBytes != 0 ? o.savedBytes : o.discardBytes);
  // The input must hold at least savedBytes bytes, or this range runs past its end.
  std::vector<uint8_t> expected(input.begin(), input.begin() + o.savedBytes);
  if (o.channels != 2 || o.monoChannel == 0) {
    expected.insert(expected.end(), input.begin() + skip, input.end());
    return expected;
  }
  // monoChannel counts from 1. For the second channel of 16-bit stereo the offset is 2 and the
  // step 4, so the bytes kept after the skip are 2, 3, 6, 7 and so on.
  const size_t offset = (o.monoChannel - 1) * sampleBytes;
  for (size_t i = skip + offset; i + sampleBytes <= input.size(); i += 2 * sampleBytes) {
    expected.insert(expected.end(), input.begin() + i, input.begin() + i + sampleBytes);
  }
  return expected;
}

// Extracting with the swap setting of compression restores the file itself.
void ExpectRoundTrip(std::vector<uint8_t> input, const EncoderOptions& o, bool swapOnExtract = false) {
  // Size of one sample of all channels: 4 bytes for 16-bit stereo, 2 for 8-bit stereo or 16-bit
  // mono, 1 for 8-bit mono.
  const size_t frameBytes = (o.eightBit ? 1 : 2) * (o.channels == 2 ? 2 : 1);
  const size_t skip = static_cast<size_t>(o.savedBytes + o.discardBytes);
  // The encoder refuses bytes that make no whole sample, so they are cut from this function's own
  // copy first. With 40034 bytes of 16-bit mono and 17 saved, 40017 remain, one too many, and the
  // input shrinks to 40033.
  if (input.size() > skip) input.resize(input.size() - (input.size() - skip) % frameBytes);
  const std::vector<uint8_t> restored = Decode(Encode(input, o), swapOnExtract);
  const std::vector<uint8_t> expected = Expected(input, o);
  // The sizes must agree before the loop, which indexes restored by the length of expected. A
  // failed ASSERT leaves only this helper; the calling test goes on to its next mode.
  ASSERT_EQ(restored.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(restored[i], expected[i]) << "at byte " << i;
}

const std::vector<Mode>& StereoModes() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for every test.
  static const std::vector<Mode> modes = {
      {"separate", Options({{&O::channels, 2}})},
      {"joint", Options({{&O::channels, 2}, {&O::jointStereo, 1}})},
      {"first only", Options({{&O::channels, 2}, {&O::monoChannel, 1}})},
      {"second only", Options({{&O::channels, 2}, {&O::monoChannel, 2}})},
      {"joint 8-bit", Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::eightBit, 1}})},
      {"joint swapped", Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::swapBytes, 1}}), true},
      {"joint depth 1", Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::adaptationDepth, 1}})},
      {"joint saved", Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::savedBytes, 44}})},
      {"joint discarded", Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::discardBytes, 8}})},
  };
  return modes;
}

const std::vector<Mode>& MonoModes() {
  // Block length 256 is paired with depth 1 because the encoder refuses it at the default depth.
  // The 17 saved bytes make the 16-bit samples start at an odd offset.
  static const std::vector<Mode> modes = {
      {"mono", Options({})},
      {"mono depth 1", Options({{&O::adaptationDepth, 1}, {&O::blockLength, 256}})},
      {"mono depth 2", Options({{&O::adaptationDepth, 2}, {&O::blockLength, 1024}})},
      {"mono 8-bit", Options({{&O::eightBit, 1}})},
      {"mono swapped", Options({{&O::swapBytes, 1}}), true},
      {"mono saved odd", Options({{&O::savedBytes, 17}})},
      {"mono discarded", Options({{&O::discardBytes, 6}})},
  };
  return modes;
}

// Returns the start of the file, or the whole file if it is shorter than the requested size.
std::vector<uint8_t> Excerpt(const std::string& corpusFile, size_t bytes) {
  std::vector<uint8_t> data = ReadFileBytes(DataPath("excerpts/" + corpusFile));
  data.resize(std::min(bytes, data.size()));
  return data;
}

TEST(RoundTrip, WholeCorpusFilesWithDefaultSettings) {
  for (const char* file : {"moh-8k-mono.raw", "drums-44k-stereo.raw", "orchestra-44k-stereo.raw"}) {
    ZEVO_SKIP_WITHOUT_SHARED(std::string("corpus/") + file);
  }
  ExpectRoundTrip(ReadFileBytes(SharedPath("corpus/moh-8k-mono.raw")), Options({}));
  for (const char* stereo : {"drums-44k-stereo.raw", "orchestra-44k-stereo.raw"}) {
    SCOPED_TRACE(stereo);
    ExpectRoundTrip(ReadFileBytes(SharedPath(std::string("corpus/") + stereo)),
                    Options({{&O::channels, 2}, {&O::jointStereo, 1}}));
  }
}

TEST(RoundTrip, RealAudioInEveryMode) {
  for (const char* file : {"drums-44k-stereo.raw", "orchestra-44k-stereo.raw"}) {
    // After 44 saved bytes 80000 are left, which is 20000 whole 16-bit stereo samples. The 8-bit
    // mode takes the same bytes and treats each one as a sample, which is enough for a byte-exact
    // comparison.
    const std::vector<uint8_t> input = Excerpt(file, 80044);
    for (const Mode& mode : StereoModes()) {
      SCOPED_TRACE(std::string(file) + ": " + mode.name);
      ExpectRoundTrip(input, mode.options, mode.swapOnExtract);
    }
  }
  const std::vector<uint8_t> mono = Excerpt("moh-8k-mono.raw", 40034);
  for (const Mode& mode : MonoModes()) {
    SCOPED_TRACE(mode.name);
    ExpectRoundTrip(mono, mode.options, mode.swapOnExtract);
  }
}

TEST(RoundTrip, EveryBlockLengthAtEveryDepth) {
  // 9000 samples are no multiple of any block length tried, so each run also ends in a partial
  // frame: 808 samples at N 4096, 40 at N 128.
  const std::vector<uint8_t> input = Excerpt("orchestra-44k-stereo.raw", 4 * 9000);
  for (int depth = 1; depth <= 3; ++depth) {
    // Only depth 1 accepts 128 and 256; the deeper settings start at 512.
    for (int N = depth == 1 ? 128 : 512; N <= 4096; N *= 2) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", N " + std::to_string(N));
      ExpectRoundTrip(input, Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::adaptationDepth, depth},
                                      {&O::blockLength, N}}));
    }
  }
}

TEST(RoundTrip, EveryKindOfFinalPartialFrame) {
  // Three frames are enough for the longest case below, 2 * 2048 + 2047 = 6143 samples.
  const std::vector<uint8_t> audio = Excerpt("drums-44k-stereo.raw", 4 * 2048 * 3);
  const int N = 2048;
  // The remainders lie on and beside 512 and 1024, and just short of a full frame, where an error
  // of one sample in the tail would show.
  for (int rem : {0, 2, 3, 511, 512, 513, 1023, 1024, 1025, 2047}) {
    // With 0 the partial frame is the whole input; with 2 it follows full frames and the decoder
    // already holds earlier samples.
    for (int frames : {0, 2}) {
      const int n = frames * N + rem;
      if (n == 0) continue;
      const std::vector<uint8_t> input(audio.begin(), audio.begin() + 4 * n);
      for (int depth : {1, 3}) {
        SCOPED_TRACE("n " + std::to_string(n) + ", depth " + std::to_string(depth));
        ExpectRoundTrip(input, Options({{&O::channels, 2}, {&O::jointStereo, 1}, {&O::adaptationDepth, depth}}));
        // The first 2 * n bytes are n mono samples. They are really alternating left and right
        // samples, which does not matter for a round trip.
        const std::vector<uint8_t> mono(audio.begin(), audio.begin() + 2 * n);
        ExpectRoundTrip(mono, Options({{&O::adaptationDepth, depth}}));
      }
    }
  }
}

TEST(RoundTrip, AnEmptyInputGivesAnEmptyFile) {
  // No saved bytes may be set here, since Expected would then copy from beyond the empty input.
  ExpectRoundTrip({}, Options({}));
  ExpectRoundTrip({}, Options({{&O::channels, 2}, {&O::jointStereo, 1}}));
}

// Stereo test signals: channel 1 and channel 2 of n samples.
struct Signal {
  const char* name;
  std::vector<int16_t> left, right;
};

std::vector<Signal> SyntheticSignals() {
  // 6844 samples: three full frames at the default block length and a partial one of 700.
  const int n = 3 * 2048 + 700;
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> full(-32768, 32767);
  std::vector<Signal> signals(8);
  signals[0].name = "silence";
  signals[1].name = "dc";
  signals[2].name = "full-scale square";
  signals[3].name = "white noise";
  signals[4].name = "sine";
  signals[5].name = "channels equal";
  signals[6].name = "channels inverted";
  signals[7].name = "channel 2 delayed copy";
  // resize fills with zeros, so the silence signal is complete here and is not written again.
  for (Signal& s : signals) s.left.resize(n), s.right.resize(n);
  for (int i = 0; i < n; ++i) {
    const int16_t sine = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.031)));
    const int16_t noise = static_cast<int16_t>(full(random));
    signals[1].left[i] = 1234, signals[1].right[i] = -3;
    // The half periods of 50 and 73 samples drift against each other, so the channels often sit at
    // opposite extremes. Their difference is then 65535, which does not fit in 16 bits.
    signals[2].left[i] = (i / 50) % 2 ? 32767 : -32768, signals[2].right[i] = (i / 73) % 2 ? 32767 : -32768;
    signals[3].left[i] = noise, signals[3].right[i] = static_cast<int16_t>(full(random));
    signals[4].left[i] = sine, signals[4].right[i] = static_cast<int16_t>(sine / 3);
    signals[5].left[i] = signals[5].right[i] = sine;
    // A noise value of -32768 has no positive counterpart in 16 bits: the cast turns 32768 back
    // into -32768, so both channels are equal there.
    signals[6].left[i] = noise, signals[6].right[i] = static_cast<int16_t>(-noise);
  }
  for (int i = 0; i < n; ++i) {
    signals[7].left[i] = signals[4].left[i];
    // The first five samples have no source and are zero; from then on right[5] is left[0],
    // right[6] is left[1].
    signals[7].right[i] = i >= 5 ? signals[4].left[i - 5] : 0;
  }
  return signals;
}

TEST(RoundTrip, SyntheticSignalsInEveryMode) {
  for (const Signal& s : SyntheticSignals()) {
    const std::vector<uint8_t> stereo = Pcm16(Interleave(s.left, s.right));
    for (const Mode& mode : StereoModes()) {
      SCOPED_TRACE(std::string(s.name) + ": " + mode.name);
      ExpectRoundTrip(stereo, mode.options, mode.swapOnExtract);
    }
    for (const Mode& mode : MonoModes()) {
      SCOPED_TRACE(std::string(s.name) + ": " + mode.name);
      ExpectRoundTrip(Pcm16(s.left), mode.options, mode.swapOnExtract);
    }
  }
}

TEST(JointStereo, PredictableChannelsAreRestoredAndCheap) {
  // Loud enough everywhere that a constant offset is worth predicting.
  std::vector<int16_t> left(2048 * 12);
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 300);
  // A peak of 12000 with noise of deviation 300 stays far below 32767, so adding 100 for the
  // offset case cannot overflow.
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = static_cast<int16_t>(std::lround(12000 * std::sin(i * 0.013) + noise(random)));
  }
  const size_t frames = left.size() / 2048;
  // The cost of channel 1 alone, against which the price of adding a predictable channel 2 is
  // measured.
  const size_t monoSize = Encode(Pcm16(left), Options({})).size();
  const EncoderOptions separate = Options({{&O::channels, 2}});
  const EncoderOptions joint = Options({{&O::channels, 2}, {&O::jointStereo, 1}});
  const struct {
    const char* name;
    std::function<int16_t(size_t)> right;
    bool fewBytesPerFrame;  // else: only cheaper than separate coding
  } cases[] = {
      {"identical", [&](size_t i) { return left[i]; }, true},
      {"offset by a constant", [&](size_t i) { return static_cast<int16_t>(left[i] + 100); }, true},
      // Each frame's first samples come from the frame before: a small click
      // in the difference signal is left to code.
      {"delayed by 7", [&](size_t i) { return i >= 7 ? left[i - 7] : left[6 - i]; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> right(left.size());
    // In the delayed case right[7] is left[0], and the first seven samples mirror the start:
    // right[0] is left[6], right[6] is left[0].
    for (size_t i = 0; i < left.size(); ++i) right[i] = c.right(i);
    const std::vector<uint8_t> input = Pcm16(Interleave(left, right));
    ExpectRoundTrip(input, joint);
    const size_t jointSize = Encode(input, joint).size();
    if (c.fewBytesPerFrame) {
      // Over the 12 frames, channel 2 may add less than 12 * 64 = 768 bytes to the mono size.
      EXPECT_LT(jointSize, monoSize + 64 * frames);
    } else {
      // Prediction must save more than a quarter of what coding the channels separately costs.
      EXPECT_LT(jointSize, Encode(input, separate).size() * 3 / 4);
    }
  }
}

}  // namespace
}  // namespace zevo::test
