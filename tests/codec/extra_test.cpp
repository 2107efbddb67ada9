// -e, the searching encoder: its streams round-trip through the unchanged
// decoder in every mode, keep to every rule of the format (checked by a
// walker over the records, not only by what today's decoder accepts), and
// are smaller than the default's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "codec_support.h"
#include "encode/file_encoder.h"
#include "encode/extra/tuning.h"
#include "entropy/band_codes.h"
#include "entropy/block_payload.h"
#include "format/format.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo::test {
namespace {

// Encodes audio with the extra option set and checks the results in three ways: StreamWalker
// parses a stream against the format's rules, the decoder must restore the input, and some tests
// compare sizes with streams made without the option. ExpectValidRoundTrip joins the first two and
// returns the stream for the third. A Walk carries the first broken rule and the counts gathered
// up to it, so the counts describe the whole stream only when the fault is empty. A walker
// consumes its source once, from header to end, so a new one is made for every stream.
struct Walk {
  std::string fault;  // the first rule broken, "" for none
  int64_t frames = 0, records = 0, predictedFrames = 0;
};

// Walks a stream record by record; only its integrity block follows them.
class StreamWalker {
 public:
  explicit StreamWalker(const std::vector<uint8_t>& stream) : records_(WithoutIntegrityBlock(stream)), source_(records_) {}

  Walk Run() {
    walk_.fault = Check();
    return walk_;
  }

 private:
  std::string Check() {
    const StreamHeader header = ReadStreamHeader(source_);
    N_ = 1 << ((header.flags & kFrameLengthMask) + 7);
    stereo_ = (header.flags & kStereoFlag) != 0;
    joint_ = (header.flags & kJointStereoFlag) != 0;
    adaptive_ = (header.flags & kAdaptiveBlocksFlag) != 0;
    if (header.flags & kSavedBytesFlag) ReadSavedBytes(source_);
    const int64_t n = header.sampleCount;
    const int64_t frames = (n + N_ - 1) / N_;
    walk_.frames = frames;
    for (int64_t f = 0; f < frames; ++f) {
      const int rem = f == frames - 1 ? static_cast<int>(n % N_) : 0;
      for (int channel = 1; channel <= (stereo_ ? 2 : 1); ++channel) {
        const std::string fault = CheckChannelFrame(channel, rem);
        if (!fault.empty()) return "frame " + std::to_string(f) + ", channel " + std::to_string(channel) + ": " + fault;
      }
    }
    return source_.ReadByte() < 0 ? "" : "bytes after the last record";
  }

  // Reads one channel's records until their lengths fill the frame, then judges the set as a
  // whole: which kinds were mixed, how many there were and whether they fit. Returns "" when no
  // rule is broken.
  std::string CheckChannelFrame(int channel, int rem) {
    int lengths = 0, count = 0, lag = kNoLag, kinds = 0;
    while (lengths < N_) {
      const int type = source_.ReadByte();
      if (type < 0) return "truncated";
      // The top two bits are the kind and the low three the length: 0xC5 is kind 3 with 1 << 12
      // samples. The three bits between must be zero.
      const int kind = type >> 6, logm = (type & 7) + 7;
      if ((type & 0x38) != 0 || logm > 12) return "bad type byte";
      ++count;
      ++walk_.records;
      lengths += 1 << logm;
      if (kind == kConstantRecord && ReadConstantValue(source_) == 0) return "constant record of 0";
      if (kind == kPredictedRecord) {
        if (!joint_ || channel != 2) return "predicted record outside channel 2 of joint stereo";
        // The lag is a signed byte: 0xFB reads as -5.
        const int recordLag = static_cast<int8_t>(source_.ReadByte());
        if (recordLag < -20 || recordLag > 20) return "lag " + std::to_string(recordLag);
        if (lag != kNoLag && recordLag != lag) return "two lags in one frame";
        lag = recordLag;
      }
      if (kind >= kTransformRecord) {
        kinds |= 1 << kind;
        const std::string fault = CheckPayload(logm);
        if (!fault.empty()) return fault;
      }
      // That record may be shorter than the frame, so the loop condition alone would go on and
      // read the next channel's data as part of this one.
      if (rem != 0) break;  // the final partial frame: one record
    }
    // True only when both bits are set, so zero and constant records may stand beside either kind.
    if (kinds == (1 << kTransformRecord | 1 << kPredictedRecord)) return "predicted and plain transform records";
    // Only channel 2 can have a lag, so a frame adds at most 1.
    walk_.predictedFrames += lag != kNoLag;
    if (rem != 0) {
      // With frames of 4096 and 1025 samples left, a record of 1024 is too short, while 2048
      // passes if adaptive blocks are on and 4096 passes regardless.
      if (!(lengths == N_ || (adaptive_ && (lengths == N_ / 2 || lengths == N_ / 4))) || lengths < rem) {
        return "final record of " + std::to_string(lengths) + " for " + std::to_string(rem) + " samples";
      }
      return "";
    }
    if (lengths != N_) return "records overrun the frame";
    if (count > (adaptive_ ? 4 : 1)) return std::to_string(count) + " records";
    return "";
  }

  // Decodes the payload with the production reader, then checks the decoded values against limits
  // that the reader's output alone reveals.
  std::string CheckPayload(int logm) {
    const int n = 1 << logm;
    const int range = source_.ReadByte();
    // ReadBlockPayload reads the range byte itself, so it is put back after this look at it.
    source_.Unread(1);
    const int M = range & 0x3F;
    if ((range & 0x40) != 0 || M > 31) return "range byte " + std::to_string(range);
    if ((range & 0x80) == 0 && M < 3) return "fixed model with M < 3";
    std::vector<int16_t> residuals(n);
    std::vector<int8_t> CB(n / 32);
    std::vector<int32_t> dCB(n / 32), TK(n);
    ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source_, payload_);
    int largest = 0;
    for (const int16_t r : residuals) largest = std::max(largest, std::abs(static_cast<int>(r)));
    // The declared range must be exact: 10 is a fault when the largest residual is 9, though every
    // value would fit.
    if (largest != M) return "largest residual " + std::to_string(largest) + ", range " + std::to_string(M);
    for (int b = 0; b < n / 32; ++b) {
      if (CB[b] < -3 || CB[b] > 30) return "band code " + std::to_string(CB[b]);
      // Negative band codes are in range but have no shift to apply, so the length check covers
      // only codes from 0 up.
      for (int i = 0; i < 32 && CB[b] >= 0; ++i) {
        // A value costs its folded size shifted down by the code, plus 1, plus the code: 100 with
        // code 3 takes 12 + 1 + 3 = 16 bits. With code 0 the largest folded value allowed is 127.
        if ((Fold(TK[32 * b + i]) >> CB[b]) + 1 + CB[b] > 128) return "a value's code over 128 bits";
      }
    }
    return "";
  }

  const std::vector<uint8_t> records_;
  MemorySource source_;
  PayloadWorkspace payload_;
  Walk walk_;
  int N_ = 0;
  bool stereo_ = false, joint_ = false, adaptive_ = false;
};

// Works on a copy, so a test can encode with the same options both with and without the search.
EncoderOptions Extra(EncoderOptions o) {
  o.extra = 1;
  return o;
}

Walk WalkStream(const std::vector<uint8_t>& stream) { return StreamWalker(stream).Run(); }

// Round trip through the unchanged decoder and a clean walk; returns the stream.
std::vector<uint8_t> ExpectValidRoundTrip(const std::vector<uint8_t>& input, const EncoderOptions& o,
                                          Walk* walked = nullptr) {
  const std::vector<uint8_t> stream = Encode(input, o);
  const Walk walk = WalkStream(stream);
  EXPECT_EQ(walk.fault, "");
  if (walked != nullptr) *walked = walk;
  // The expected output is the input less its discarded bytes. A sample count is not considered
  // here, so callers must trim the input to it beforehand.
  std::vector<uint8_t> expected(input.begin() + o.discardBytes, input.end());
  if (o.monoChannel != 0) {
    expected.clear();
    // Picks one 2-byte sample out of every 4-byte pair: channel 2 takes bytes 2, 3, 6, 7 and so
    // on. It starts from the input's beginning, so a mono channel must not be combined with a
    // discard.
    for (size_t i = 2 * (o.monoChannel - 1); i + 1 < input.size(); i += 4) {
      expected.insert(expected.end(), input.begin() + i, input.begin() + i + 2);
    }
  }
  const std::vector<uint8_t> restored = Decode(stream, o.swapBytes != 0);
  EXPECT_TRUE(restored == expected) << "restored " << restored.size() << " bytes of " << expected.size();
  return stream;
}

std::vector<uint8_t> Excerpt(const std::string& file, size_t bytes) {
  std::vector<uint8_t> data = ReadFileBytes(DataPath("excerpts/" + file));
  // The minimum keeps a short file at its own length; a plain resize would pad it with zeros.
  data.resize(std::min(bytes, data.size()));
  return data;
}

struct Case {
  const char* name;
  EncoderOptions options;
};

std::vector<Case> StereoCases() {
  // Applies any number of setters from left to right to fresh two-channel options; with none it
  // gives separate channels.
  const auto o = [](auto... set) {
    EncoderOptions options;
    options.channels = 2;
    (set(options), ...);
    return Extra(options);
  };
  const auto joint = [](EncoderOptions& x) { x.jointStereo = 1; };
  return {
      {"separate", o()},
      {"joint", o(joint)},
      {"first only", o([](EncoderOptions& x) { x.monoChannel = 1; })},
      {"second only", o([](EncoderOptions& x) { x.monoChannel = 2; })},
      {"joint depth 1", o(joint, [](EncoderOptions& x) { x.adaptationDepth = 1; })},
      {"joint depth 2", o(joint, [](EncoderOptions& x) { x.adaptationDepth = 2; })},
      {"joint -b 512", o(joint, [](EncoderOptions& x) { x.blockLength = 512; })},
      {"joint depth 1 -b 128", o(joint, [](EncoderOptions& x) { x.adaptationDepth = 1, x.blockLength = 128; })},
      {"joint swapped", o(joint, [](EncoderOptions& x) { x.swapBytes = 1; })},
      {"joint -n", o(joint, [](EncoderOptions& x) { x.sampleCount = 5000; })},
      {"joint discarded", o(joint, [](EncoderOptions& x) { x.discardBytes = 8; })},
  };
}

TEST(Extra, RealAudioInEveryStereoModeRoundTripsWithinTheRules) {
  for (const char* file : {"drums-44k-stereo.raw", "orchestra-44k-stereo.raw"}) {
    const std::vector<uint8_t> input = Excerpt(file, 4 * 30000);
    for (const Case& c : StereoCases()) {
      SCOPED_TRACE(std::string(file) + ": " + c.name);
      std::vector<uint8_t> in = input;
      // The round trip expects the whole input back, so it is cut to the samples that will be
      // coded: 5000 pairs are 20000 bytes.
      if (c.options.sampleCount != 0) in.resize(4 * c.options.sampleCount);
      ExpectValidRoundTrip(in, c.options);
    }
  }
}

TEST(Extra, MonoEightBitAndSavedBytesRoundTrip) {
  const std::vector<uint8_t> mono = Excerpt("moh-8k-mono.raw", 2 * 20001);
  ExpectValidRoundTrip(mono, Extra({}));
  EncoderOptions eightBit;
  eightBit.eightBit = 1;
  ExpectValidRoundTrip(mono, Extra(eightBit));
  EncoderOptions saved;
  saved.savedBytes = 44;
  saved.channels = 2;
  saved.jointStereo = 1;
  const std::vector<uint8_t> stereo = Excerpt("drums-44k-stereo.raw", 44 + 4 * 9000);
  const std::vector<uint8_t> stream = Encode(stereo, Extra(saved));
  EXPECT_EQ(WalkStream(stream).fault, "");
  // The saved bytes come back ahead of the samples, so the output must equal the whole input, its
  // first 44 bytes included.
  EXPECT_TRUE(Decode(stream) == stereo);
}

TEST(Extra, DepthOneKeepsOneRecordPerFrame) {
  EncoderOptions o;
  o.channels = 2;
  o.jointStereo = 1;
  o.adaptationDepth = 1;
  Walk walker;
  const std::vector<uint8_t> stream = ExpectValidRoundTrip(Excerpt("drums-44k-stereo.raw", 4 * 4096 * 5), Extra(o), &walker);
  // Frames are counted once but records for both channels, so 5 frames must have exactly 10
  // records.
  EXPECT_EQ(walker.records, 2 * walker.frames);
}

TEST(Extra, EveryKindOfFinalPartialFrame) {
  const std::vector<uint8_t> audio = Excerpt("orchestra-44k-stereo.raw", 4 * 4096 * 2);
  // The values lie around a quarter and a half of a 4096-sample frame: 1024 still fits a
  // quarter-length record, 1025 needs a half, and 2049 needs the full length.
  for (const int rem : {2, 3, 1023, 1024, 1025, 2048, 2049, 4095}) {
    for (const int depth : {1, 3}) {
      SCOPED_TRACE("rem " + std::to_string(rem) + ", depth " + std::to_string(depth));
      EncoderOptions o;
      o.channels = 2;
      o.jointStereo = 1;
      o.adaptationDepth = depth;
      ExpectValidRoundTrip({audio.begin(), audio.begin() + 4 * (4096 + rem)}, Extra(o));
    }
  }
}

// The samples after the input's end are the coder's to choose: music that
// stops short, here a loud tone cut off mid-cycle, must not pay for a step
// to silence in its final frame. That frame is one record of 2048 samples
// per channel, so its share is a quarter of two whole frames' bytes (zeros
// after the cut cost 1.7 to 1.9 times that).
TEST(Extra, MusicStoppedShortPaysItsShareInTheFinalFrame) {
  const int whole = 2 * 4096, rem = 1100, finalLength = 2048;
  std::vector<int16_t> left(whole + rem), right(whole + rem);
  for (int i = 0; i < whole + rem; ++i) {
    left[i] = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.05)));
    right[i] = static_cast<int16_t>(std::lround(15000 * std::sin(i * 0.05 + 1)));
  }
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " channel(s)");
    EncoderOptions o;
    // Fixed, because the frame arithmetic above assumes 4096.
    o.blockLength = 4096;
    o.channels = channels;
    o.jointStereo = channels == 2;
    const auto input = [&](int n) {
      return channels == 1 ? Pcm16({left.begin(), left.begin() + n})
                           : Pcm16(Interleave({left.begin(), left.begin() + n}, {right.begin(), right.begin() + n}));
    };
    const double wholeBytes = static_cast<double>(ExpectValidRoundTrip(input(whole), Extra(o)).size());
    const double allBytes = static_cast<double>(ExpectValidRoundTrip(input(whole + rem), Extra(o)).size());
    // Both inputs begin with the same two whole frames, so the difference in size is taken as the
    // final frame's cost.
    const double finalBytes = allBytes - wholeBytes;
    // The share is 2048 / 8192, so the limit is 0.35 of the whole frames' bytes: 3500 for 10000.
    EXPECT_LT(finalBytes, 1.4 * wholeBytes * finalLength / whole) << finalBytes << " bytes, " << wholeBytes << " before";
  }
}

// Signals at the edges of the format: silence and constants (zero and
// constant records, and a predicted frame that needs a transform record to
// carry its lag), full-scale squares and noise (residuals near the limit),
// channels equal, inverted and delayed. None may come out larger than the
// default's stream (tiny records are where estimates err most).
TEST(Extra, EdgeSignalsRoundTripWithinTheRules) {
  const int n = 3 * 4096 + 700;
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(3);
  std::uniform_int_distribution<int> full(-32768, 32767);
  // All seven signals start as zeros, and the loop never writes to number 0, which stays silent.
  std::vector<std::vector<int16_t>> left(7, std::vector<int16_t>(n)), right = left;
  for (int i = 0; i < n; ++i) {
    const auto sine = static_cast<int16_t>(std::lround(20000 * std::sin(i * 0.031)));
    const auto noise = static_cast<int16_t>(full(random));
    left[1][i] = 1234, right[1][i] = 1234;
    left[2][i] = (i / 50) % 2 ? 32767 : -32768, right[2][i] = (i / 73) % 2 ? 32767 : -32768;
    left[3][i] = noise, right[3][i] = static_cast<int16_t>(full(random));
    left[4][i] = sine, right[4][i] = sine;
    // Negating -32768 gives 32768, which the cast wraps back to -32768, so that one value is equal
    // in both channels rather than inverted.
    left[5][i] = noise, right[5][i] = static_cast<int16_t>(-noise);
    left[6][i] = sine, right[6][i] = i >= 5 ? left[6][i - 5] : 0;
  }
  EncoderOptions joint;
  joint.channels = 2;
  joint.jointStereo = 1;
  for (size_t s = 0; s < left.size(); ++s) {
    SCOPED_TRACE("signal " + std::to_string(s));
    Walk walk;
    const std::vector<uint8_t> input = Pcm16(Interleave(left[s], right[s]));
    const std::vector<uint8_t> predicted = ExpectValidRoundTrip(input, Extra(joint), &walk);
    EXPECT_LE(predicted.size(), Encode(input, joint).size());
    if (s == 4 || s == 6) {
      EXPECT_GE(walk.predictedFrames, 3);  // every whole frame
    }
    if (s == 6) {
      // At the delay's lag the difference is silent but for a burst at each
      // frame's start, which a lag one off, a quieter sine, must not beat.
      EncoderOptions separate;
      separate.channels = 2;
      const std::vector<uint8_t> apart = ExpectValidRoundTrip(input, Extra(separate));
      // In whole numbers, predicted must be under 70% of apart: 699 bytes pass against 1000, 700
      // do not.
      EXPECT_LT(predicted.size() * 10, apart.size() * 7);
    }
    EXPECT_LE(ExpectValidRoundTrip(Pcm16(left[s]), Extra({})).size(), Encode(Pcm16(left[s]), {}).size());
  }
}

TEST(Extra, SmallerThanTheDefault) {
  for (const char* file : {"drums-44k-stereo.raw", "orchestra-44k-stereo.raw"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> input = Excerpt(file, 4 * 60000);
    EncoderOptions joint;
    joint.channels = 2;
    joint.jointStereo = 1;
    // Strictly smaller here, whereas the edge signals may tie.
    EXPECT_LT(ExpectValidRoundTrip(input, Extra(joint)).size(), Encode(input, joint).size());
  }
}

// A pipe as the encoder sees it: a few bytes at a time, no size, no
// seeking (-n gives the sample count).
std::vector<uint8_t> EncodeFromPipe(const std::vector<uint8_t>& input, const EncoderOptions& options) {
  PipeSource source(input, false, 1000);
  MemorySink sink;
  EncodeFile(source, sink, options, false, nullptr);
  sink.Flush();
  return sink.Data();
}

int FrameLengthOf(const std::vector<uint8_t>& stream) {
  MemorySource source(stream);
  return 1 << ((ReadStreamHeader(source).flags & kFrameLengthMask) + kMinLogm);
}

// A steady chord: long frames resolve it best.
std::vector<int16_t> Chord(int n) {
  std::vector<int16_t> x(n);
  for (int i = 0; i < n; ++i) {
    x[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.0313) + 3000 * std::sin(i * 0.1171 + 1) +
                                            1000 * std::sin(i * 0.2919)));
  }
  return x;
}

// Decaying bursts of noise in silence, 3000 samples apart: short frames
// allow the short records that fit them.
std::vector<int16_t> Clicks(int n) {
  std::mt19937 random(1);
  std::normal_distribution<double> noise(0, 6000);
  std::vector<int16_t> x(n);
  for (int i = 0; i < n; ++i) {
    const int k = i % 3000;
    x[i] = k < 400 ? static_cast<int16_t>(std::clamp(std::lround(noise(random) * std::exp(-k / 40.0)), -32768L, 32767L))
                   : 0;
  }
  return x;
}

// Without -b, -e codes stretches of the input's first samples at both
// frame lengths and takes the one of fewer bytes: a steady chord gets long
// frames, clicks short ones, each clearly the smaller stream there. Short
// inputs are tried whole, longer ones (beyond the trial's window) by their
// stretches; leading bytes saved or discarded are read ahead too. The
// stream is then the one -b of that length writes, from a file and from a
// pipe alike (a pipe's samples are read ahead for the trial and replayed).
TEST(Extra, FrameLengthTrialTakesTheSmallerLengthAndCodesAsThatLength) {
  const int window = static_cast<int>(tuning::kTrialWindow);
  const struct {
    const char* name;
    std::vector<int16_t> samples;
    int frameLength;
    int savedBytes, discardBytes;
  } cases[] = {
      {"chord", Chord(20000), 4096, 0, 0},
      {"clicks", Clicks(20000), 2048, 0, 0},
      {"chord beyond the window", Chord(window + 3000), 4096, 0, 0},
      {"clicks beyond the window", Clicks(window + 3000), 2048, 0, 0},
      {"chord, saved bytes", Chord(20000), 4096, 17, 0},
      {"clicks, discarded bytes", Clicks(20000), 2048, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> input(static_cast<size_t>(c.savedBytes + c.discardBytes), 0x5A);
    const std::vector<uint8_t> pcm = Pcm16(c.samples);
    input.insert(input.end(), pcm.begin(), pcm.end());
    EncoderOptions o;
    o.savedBytes = c.savedBytes;
    o.discardBytes = c.discardBytes;
    const std::vector<uint8_t> stream = Encode(input, Extra(o));
    EXPECT_EQ(FrameLengthOf(stream), c.frameLength);
    EncoderOptions fixed = o;
    fixed.blockLength = c.frameLength;
    EXPECT_TRUE(Encode(input, Extra(fixed)) == stream);
    fixed.blockLength = 6144 - c.frameLength;  // the other length
    EXPECT_GT(Encode(input, Extra(fixed)).size(), stream.size());
    EncoderOptions piped = o;
    piped.sampleCount = static_cast<int32_t>(c.samples.size());
    EXPECT_TRUE(EncodeFromPipe(input, Extra(piped)) == stream);
  }
}

// A pipe's -e streams in the other modes, and one that ends before the
// samples -n announces (no trial: the window was not there to read; the
// missing samples are zeros, as from a file).
TEST(Extra, StreamsFromAPipeAreTheStreamsFromAFile) {
  const std::vector<uint8_t> stereo = Excerpt("drums-44k-stereo.raw", 4 * 30000);
  const auto pipeAndFile = [](const std::vector<uint8_t>& input, EncoderOptions o, int32_t samples) {
    o.sampleCount = samples;
    EXPECT_TRUE(EncodeFromPipe(input, Extra(o)) == Encode(input, Extra(o)));
  };
  for (const Case& c : StereoCases()) {
    SCOPED_TRACE(c.name);
    if (c.options.sampleCount == 0) pipeAndFile(stereo, c.options, 30000);
  }
  EncoderOptions mono;
  pipeAndFile(Excerpt("moh-8k-mono.raw", 2 * 9000), mono, 12000);
}

TEST(Extra, SameBytesForEveryThreadCount) {
  // Up to 24 frames give every thread work, and 5 threads cannot divide them evenly. The
  // single-threaded stream is the reference.
  const std::vector<uint8_t> input = Excerpt("drums-44k-stereo.raw", 4 * 4096 * 24);
  EncoderOptions o;
  o.channels = 2;
  o.jointStereo = 1;
  o.threads = 1;
  const std::vector<uint8_t> single = Encode(input, Extra(o));
  for (const int threads : {2, 5}) {
    o.threads = threads;
    EXPECT_TRUE(Encode(input, Extra(o)) == single) << threads << " threads";
  }
}

}  // namespace
}  // namespace zevo::test
