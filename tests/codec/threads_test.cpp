// Worker threads change nothing but the speed: the same stream for every
// thread count in every channel mode, the same extraction, the same
// progress, and the same output and message when a stream is damaged. The
// workers really run: the encoder and the decoder say how many did.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "codec_support.h"
#include "encode/file_encoder.h"
#include "format/format.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo::test {
namespace {

constexpr int kThreadCounts[] = {2, 3, 8};

struct Mode {
  const char* name;
  const char* file;
  int channels, monoChannel, joint, depth, blockLength, eightBit, extra = 0;
};

// Two seconds of 44.1 kHz audio: enough frames for at least two workers in
// every mode (the encoder starts one per four tasks of a few frames: two
// for mono, five for stereo).
const Mode kModes[] = {
    {"mono", "guitar-44k-mono.raw", 0, 0, 0, 0, 0, 0},
    {"mono depth 1", "guitar-44k-mono.raw", 0, 0, 0, 1, 512, 0},
    {"first channel", "drums-44k-stereo.raw", 2, 1, 0, 0, 0, 0},
    {"second channel", "drums-44k-stereo.raw", 2, 2, 0, 0, 0, 0},
    {"separate stereo", "orchestra-44k-stereo.raw", 2, 0, 0, 0, 0, 0},
    {"joint stereo", "drums-44k-stereo.raw", 2, 0, 1, 0, 0, 0},
    {"joint depth 1", "orchestra-44k-stereo.raw", 2, 0, 1, 1, 1024, 0},
    {"joint 8-bit, 4096", "synth-44k-stereo.raw", 2, 0, 1, 0, 4096, 1},
    {"mono -e", "guitar-44k-mono.raw", 0, 0, 0, 0, 0, 0, 1},
    {"joint stereo -e", "orchestra-44k-stereo.raw", 2, 0, 1, 0, 1024, 0, 1},
};

EncoderOptions OptionsOf(const Mode& m, int threads) {
  EncoderOptions o;
  o.channels = m.channels;
  o.monoChannel = m.monoChannel;
  o.jointStereo = m.joint;
  o.adaptationDepth = m.depth;
  o.blockLength = m.blockLength;
  o.eightBit = m.eightBit;
  o.extra = m.extra;
  o.threads = threads;
  return o;
}

// An excerpt that ends inside a frame, so the final partial frame is coded too.
std::vector<uint8_t> Excerpt(const Mode& m) {
  std::vector<uint8_t> data = ReadFileBytes(DataPath(std::string("excerpts/") + m.file));
  const size_t frameBytes = (m.channels == 2 ? 2 : 1) * (m.eightBit ? 1 : 2);  // 8-bit: the same bytes
  data.resize(std::min(data.size(), (2 * 44100 + 777) * frameBytes));
  return data;
}

struct Counted {
  std::vector<uint8_t> output;
  int workers;  // worker threads that coded or rebuilt frames
};

Counted EncodeCounting(const std::vector<uint8_t>& input, const EncoderOptions& options) {
  MemorySource source(input);
  MemorySink sink;
  const WavCoding coding = EncodeFile(source, sink, options, false, nullptr);
  sink.Flush();
  return {sink.Data(), coding.report.workers};
}

Counted DecodeCounting(const std::vector<uint8_t>& stream, int threads) {
  MemorySource source(stream);
  MemorySink sink;
  const int workers = DecodeStream(source, sink, {false, threads}, nullptr).workers;
  sink.Flush();
  return {sink.Data(), workers};
}

// The decoder starts workers only for streams of many frames (24; fewer
// decode faster on one thread).
bool DecodedWithWorkers(const std::vector<uint8_t>& stream) {
  MemorySource source(stream);
  const StreamHeader header = ReadStreamHeader(source);
  const int64_t N = int64_t{1} << ((header.flags & kFrameLengthMask) + kMinLogm);
  return (header.sampleCount + N - 1) / N >= 24;
}

TEST(Threads, EveryThreadCountWritesTheSameStreamInEveryMode) {
  int severalWorkers = 0;  // encodings in which more than one worker coded frames
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    const std::vector<uint8_t> input = Excerpt(m);
    const Counted reference = EncodeCounting(input, OptionsOf(m, 1));
    EXPECT_EQ(reference.workers, 0);
    for (int threads : kThreadCounts) {
      const Counted run = EncodeCounting(input, OptionsOf(m, threads));
      EXPECT_EQ(run.output, reference.output) << threads << " threads";
      EXPECT_GE(run.workers, 1) << threads << " threads: no worker coded a frame";
      EXPECT_LE(run.workers, threads);
      severalWorkers += run.workers > 1;
    }
    const Counted restored = DecodeCounting(reference.output, 1);
    EXPECT_EQ(restored.workers, 0);
    for (int threads : kThreadCounts) {
      const Counted run = DecodeCounting(reference.output, threads);
      EXPECT_EQ(run.output, restored.output) << threads;
      if (DecodedWithWorkers(reference.output)) {
        EXPECT_GE(run.workers, 1) << threads << " threads: no worker rebuilt a frame";
      }
    }
    if (m.monoChannel == 0) {
      EXPECT_EQ(restored.output, input);
    }
  }
  EXPECT_GT(severalWorkers, 0);
}

TEST(Threads, ProgressAndStatisticsDoNotChange) {
  const Mode& m = kModes[5];
  const std::vector<uint8_t> input = Excerpt(m);
  const auto encodeReport = [&](int threads) {
    return ConsoleOf([&](std::FILE* console) { Encode(input, OptionsOf(m, threads), console); });
  };
  const std::vector<uint8_t> stream = Encode(input, OptionsOf(m, 1));
  const auto decodeReport = [&](int threads) {
    return ConsoleOf([&](std::FILE* console) { Decode(stream, false, console, threads); });
  };
  const std::string encoding = encodeReport(1), decoding = decodeReport(1);
  EXPECT_NE(encoding.find("100.0 %"), std::string::npos);
  EXPECT_NE(decoding.find("100.0 %"), std::string::npos);
  for (int threads : kThreadCounts) {
    EXPECT_EQ(encodeReport(threads), encoding) << threads;
    EXPECT_EQ(decodeReport(threads), decoding) << threads;
  }
}

struct Extraction {
  std::vector<uint8_t> output;
  std::string error;
};

Extraction ExtractDamaged(const std::vector<uint8_t>& stream, int threads) {
  MemorySource source(stream);
  MemorySink sink;
  Extraction result;
  try {
    DecodeStream(source, sink, {false, threads}, nullptr);
  } catch (const FatalError& e) {
    result.error = e.Text();
  }
  sink.Flush();
  result.output = sink.Data();
  return result;
}

// Every frame before the fault is written, and in mono also the records of
// the faulty frame before it, whatever the thread count.
TEST(Threads, ADamagedStreamLeavesTheSameOutputAndMessage) {
  for (const Mode& m : {kModes[0], kModes[5], kModes[6]}) {
    SCOPED_TRACE(m.name);
    const std::vector<uint8_t> stream = Encode(Excerpt(m), OptionsOf(m, 1));
    for (const double at : {0.3, 0.77}) {
      std::vector<uint8_t> truncated(stream.begin(), stream.begin() + static_cast<long>(at * stream.size()));
      std::vector<uint8_t> flipped = stream;
      flipped[static_cast<size_t>(at * stream.size())] ^= 0x5A;
      for (const std::vector<uint8_t>* damaged : {&truncated, &flipped}) {
        const Extraction reference = ExtractDamaged(*damaged, 1);
        // Cut, the stream has lost its integrity block and is decoded up
        // to the cut; a flipped bit stops it before the damaged segment.
        if (damaged == &truncated) {
          EXPECT_FALSE(reference.output.empty());
        }
        for (int threads : kThreadCounts) {
          const Extraction e = ExtractDamaged(*damaged, threads);
          EXPECT_EQ(e.error, reference.error) << threads;
          EXPECT_EQ(e.output, reference.output) << threads;
        }
      }
    }
  }
  EXPECT_NE(ExtractDamaged(Encode(Excerpt(kModes[0]), {}), -1).error.find("invalid number of threads"),
            std::string::npos);
}

// The input's first `limit` bytes, then a read error; its size is known,
// so the encoder expects every frame.
class FailingSource final : public ByteSource {
 public:
  FailingSource(const std::vector<uint8_t>& data, size_t limit) : ByteSource(4096), data_(data), limit_(limit) {}
  bool ReadAt(uint64_t, uint8_t*, size_t) override { return false; }

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override {
    if (offset_ == limit_) FatalExit("error reading the input file (Input/output error), program terminated");
    const size_t n = std::min(capacity, limit_ - offset_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset_), n, destination);
    offset_ += n;
    return n;
  }
  std::optional<uint64_t> Unfetched() override { return data_.size() - offset_; }
  void SeekToStart() override {}

 private:
  const std::vector<uint8_t>& data_;
  size_t limit_;
  size_t offset_ = 0;
};

// A read error part-way: the frames read before it are written, those in
// the workers' task with the failing frame included, whatever the thread
// count (mono: tasks of four frames; stereo: two).
TEST(Threads, AReadErrorLeavesTheSameOutputAndMessage) {
  for (const Mode& m : {kModes[0], kModes[5]}) {
    SCOPED_TRACE(m.name);
    const std::vector<uint8_t> input = Excerpt(m);
    const size_t frameBytes = m.channels == 2 ? 4 * 2048 : 2 * 2048;
    for (const size_t limit : {frameBytes * 9 + 1000, frameBytes * 16, frameBytes * 27 - 2}) {
      const auto encode = [&](int threads, std::string& error) {
        FailingSource source(input, limit);
        MemorySink sink;
        error = FatalText([&] { EncodeFile(source, sink, OptionsOf(m, threads), false, nullptr); });
        sink.Flush();
        return sink.Data();
      };
      std::string referenceError;
      const std::vector<uint8_t> reference = encode(1, referenceError);
      ASSERT_NE(referenceError.find("error reading the input file"), std::string::npos) << referenceError;
      EXPECT_FALSE(reference.empty());
      for (int threads : kThreadCounts) {
        std::string error;
        EXPECT_EQ(encode(threads, error), reference) << threads << " threads, limit " << limit;
        EXPECT_EQ(error, referenceError) << threads;
      }
    }
  }
}

}  // namespace
}  // namespace zevo::test
