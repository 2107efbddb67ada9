// Decoding from the integrity block's index: segments decoded on workers,
// each read by position, give exactly what decoding in order gives (the
// plain stream of the same records, read by the first release's reader),
// for every kind of stream and thread count; a damaged segment, damaged
// offsets and records damaged behind a CRC that agrees give the same
// output, message and damaged ranges at every thread count, with -F too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec_support.h"
#include "common/crc32.h"
#include "decode/decoder.h"
#include "encode/file_encoder.h"
#include "format/blocks.h"
#include "format/integrity_block.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo::test {
namespace {

constexpr int kThreadCounts[] = {2, 3, 8};

std::vector<uint8_t> Excerpt(const std::string& name, size_t bytes) {
  std::vector<uint8_t> data = ReadFileBytes(DataPath("excerpts/" + name));
  data.resize(std::min(data.size(), bytes));
  return data;
}

struct Decoded {
  std::vector<uint8_t> output;
  std::string error;
  std::vector<SampleRange> damaged;
  int workers = 0;
};

Decoded DecodeWith(ByteSource& source, int threads, bool recover = false) {
  Decoded d;
  MemorySink sink;
  try {
    const DecodeReport report = DecodeStream(source, sink, {false, threads, recover}, nullptr);
    d.damaged = report.damaged;
    d.workers = report.workers;
  } catch (const FatalError& e) {
    d.error = e.Text();
  }
  sink.Flush();
  d.output = sink.Data();
  return d;
}

Decoded DecodeAt(const std::vector<uint8_t>& stream, int threads, bool recover = false) {
  MemorySource source(stream);
  return DecodeWith(source, threads, recover);
}

void ExpectSame(const Decoded& a, const Decoded& b, const std::string& what) {
  EXPECT_EQ(a.error, b.error) << what;
  EXPECT_EQ(a.output, b.output) << what;
  ASSERT_EQ(a.damaged.size(), b.damaged.size()) << what;
  for (size_t i = 0; i < a.damaged.size(); ++i) {
    EXPECT_EQ(a.damaged[i].first, b.damaged[i].first) << what;
    EXPECT_EQ(a.damaged[i].last, b.damaged[i].last) << what;
  }
}

// The same result at every thread count, with -F and without.
void ExpectSameAtEveryThreadCount(const std::vector<uint8_t>& stream, const std::string& what) {
  for (const bool recover : {false, true}) {
    const Decoded one = DecodeAt(stream, 1, recover);
    for (const int threads : kThreadCounts) {
      ExpectSame(DecodeAt(stream, threads, recover), one,
                 what + (recover ? ", -F, " : ", ") + std::to_string(threads) + " threads");
    }
  }
}

EncoderOptions Options(int channels, bool joint, int blockLength = 0, int depth = 0) {
  EncoderOptions o;
  o.channels = channels;
  o.jointStereo = joint;
  o.blockLength = blockLength;
  o.adaptationDepth = depth;
  return o;
}

TEST(DecodingFromTheIndex, EveryKindOfStreamDecodesAsInOrder) {
  const std::vector<uint8_t> stereo = Excerpt("orchestra-44k-stereo.raw", 4 * 100000);
  const std::vector<uint8_t> mono = Excerpt("guitar-44k-mono.raw", 2 * 150000);
  EncoderOptions eightBit = Options(2, true, 4096);
  eightBit.eightBit = 1;
  EncoderOptions extra = Options(2, true, 1024);
  extra.extra = 1;
  const struct {
    const char* name;
    std::vector<uint8_t> input;
    EncoderOptions options;
  } kinds[] = {
      {"mono", mono, {}},
      {"mono, depth 1, 512", mono, Options(0, false, 512, 1)},
      {"mono, 128 (256 frames a segment)", Excerpt("guitar-44k-mono.raw", 2 * 70000), Options(0, false, 128, 1)},
      {"separate stereo", stereo, Options(2, false)},
      {"joint stereo", stereo, Options(2, true)},
      {"joint, depth 1, 1024", stereo, Options(2, true, 1024, 1)},
      {"joint 8-bit, 4096", Excerpt("synth-44k-stereo.raw", 2 * 150000), eightBit},
      {"-e", stereo, extra},
      {"one segment", Excerpt("drums-44k-stereo.raw", 4 * 20000), Options(2, true)},
      {"a segment of one frame", Excerpt("drums-44k-stereo.raw", 4 * (32768 + 100)), Options(2, true)},
      {"no samples", {}, {}},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> stream = Encode(k.input, k.options);
    EncoderOptions plain = k.options;
    plain.plain = 1;
    const Decoded inOrder = DecodeAt(Encode(k.input, plain), 1);
    ASSERT_EQ(inOrder.error, "");
    if (k.options.eightBit == 0) {
      EXPECT_EQ(inOrder.output, k.input);
    }
    ExpectSame(DecodeAt(stream, 1), inOrder, "one thread");
    PipeSource pipe(stream);
    ExpectSame(DecodeWith(pipe, 4), inOrder, "a pipe");
    for (const int threads : kThreadCounts) {
      const Decoded d = DecodeAt(stream, threads);
      ExpectSame(d, inOrder, std::to_string(threads) + " threads");
      const uint64_t segments = (k.input.size() + 4 * 32768 - 1) / (4 * 32768);
      if (segments > 1) {
        EXPECT_GE(d.workers, 1);
      }
    }
  }
}

// The stream as records, the blocks before the integrity block, and that
// block's checks, to damage and seal again.
struct Opened {
  StreamHeader header;
  std::vector<uint8_t> beforeBlock;
  IntegrityBlock checks;

  explicit Opened(const std::vector<uint8_t>& stream) {
    MemorySource source(stream);
    header = ReadStreamHeader(source);
    const size_t length = Big32(&stream[stream.size() - 8]);
    beforeBlock.assign(stream.begin(), stream.end() - static_cast<long>(length));
    const std::vector<uint8_t> contents(stream.end() - static_cast<long>(length) + 8, stream.end() - 12);
    EXPECT_TRUE(ParseIntegrityBlock(contents, header, checks));
  }
  uint64_t Start(size_t k) const {
    uint64_t start = 0;
    for (size_t j = 0; j < k; ++j) start += checks.segments[j].bytes;
    return start;
  }
  // Every segment's CRC-32 as its bytes are now, lengths as they are
  // (those that reach past the records keep theirs).
  void Reseal() {
    for (size_t k = 0; k < checks.segments.size(); ++k) {
      if (Start(k) + checks.segments[k].bytes > beforeBlock.size()) continue;
      checks.segments[k].crc = Crc32(beforeBlock.data() + Start(k), checks.segments[k].bytes);
    }
  }
  std::vector<uint8_t> Stream() const {
    std::vector<uint8_t> stream = beforeBlock;
    const std::vector<uint8_t> block = MakeIntegrityBlock(checks);
    stream.insert(stream.end(), block.begin(), block.end());
    return stream;
  }
};

TEST(DecodingFromTheIndex, DamageGivesTheSameAtEveryThreadCount) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "joint stereo" : "mono");
    const std::vector<uint8_t> input = stereo ? Excerpt("orchestra-44k-stereo.raw", 4 * 140000)
                                              : Excerpt("guitar-44k-mono.raw", 2 * 140000);
    const std::vector<uint8_t> stream = Encode(input, stereo ? Options(2, true) : Options(0, false));
    const Opened intact(stream);
    ASSERT_GE(intact.checks.segments.size(), 3u);
    const uint64_t second = intact.Start(1), length = intact.checks.segments[1].bytes;
    for (const double at : {0.0, 0.01, 0.3, 0.5, 0.99}) {
      const uint64_t where = second + static_cast<uint64_t>(at * static_cast<double>(length));
      // Found by the CRC, and (sealed again) by the records' decoding or the MD5.
      Opened flipped = intact;
      flipped.beforeBlock[where] ^= 0x24;
      ExpectSameAtEveryThreadCount(flipped.Stream(), "flip at " + std::to_string(where));
      flipped.Reseal();
      const std::vector<uint8_t> sealed = flipped.Stream();
      EXPECT_NE(DecodeAt(sealed, 1).error, "");
      ExpectSameAtEveryThreadCount(sealed, "sealed flip at " + std::to_string(where));
    }
    // Damaged offsets: a boundary moved between two segments, with the old
    // CRCs and sealed again; the first and the last segment longer or
    // shorter; more segments than the stream has records for.
    for (const int shift : {-37, -1, 1, 5}) {
      for (const bool reseal : {false, true}) {
        Opened moved = intact;
        moved.checks.segments[1].bytes += shift;
        moved.checks.segments[2].bytes -= shift;
        if (reseal) moved.Reseal();
        const std::vector<uint8_t> damaged = moved.Stream();
        const std::string what = "boundary moved by " + std::to_string(shift) + (reseal ? ", sealed" : "");
        // Sealed, the segment's records meet their damage as records do.
        const std::string error = DecodeAt(damaged, 1).error;
        EXPECT_TRUE(reseal ? !error.empty() : error.find("samples 32768 to 65535 are damaged") != std::string::npos)
            << what << ": " << error;
        ExpectSameAtEveryThreadCount(damaged, what);
      }
    }
    for (const size_t k : {size_t{0}, intact.checks.segments.size() - 1}) {
      for (const int shift : {-3, 3}) {
        Opened resized = intact;
        resized.checks.segments[k].bytes += shift;
        resized.Reseal();
        ExpectSameAtEveryThreadCount(resized.Stream(), "segment " + std::to_string(k) + " resized");
      }
    }
  }
}

}  // namespace
}  // namespace zevo::test
