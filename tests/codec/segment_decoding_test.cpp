// Decoding from the integrity block's index: segments decoded on workers,
// each read by position, give exactly what decoding in order gives (the
// plain stream of the same records, read by the first release's reader),
// for every kind of stream and thread count; a damaged segment, damaged
// offsets and records damaged behind a CRC that agrees give the same
// output, message and damaged ranges at every thread count, with -F too.
// Segments decoded by pairs in turns give what the same segments decoded
// one after the other give, damage in either of a pair included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec_support.h"
#include "common/crc32.h"
#include "decode/decoder.h"
#include "decode/segment_decoding.h"
#include "decode/stream_layout.h"
#include "encode/file_encoder.h"
#include "format/blocks.h"
#include "format/integrity_block.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo::test {
namespace {

constexpr int kThreadCounts[] = {2, 3, 4, 8};

std::vector<uint8_t> Excerpt(const std::string& name, size_t bytes) {
  std::vector<uint8_t> data = ReadFileBytes(DataPath("excerpts/" + name));
  data.resize(std::min(data.size(), bytes));
  return data;
}

struct Decoded {
  std::vector<uint8_t> output;
  std::string error;
  int status = 0;
  MessageStream stream = MessageStream::None;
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
    d.status = e.Status();
    d.stream = e.Stream();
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
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.stream, b.stream) << what;
  EXPECT_EQ(a.output, b.output) << what;
  ASSERT_EQ(a.damaged.size(), b.damaged.size()) << what;
  for (size_t i = 0; i < a.damaged.size(); ++i) {
    EXPECT_EQ(a.damaged[i].first, b.damaged[i].first) << what;
    EXPECT_EQ(a.damaged[i].last, b.damaged[i].last) << what;
  }
}


// 16-bit samples shifted down by `bits`: small residuals, which take the
// adaptive model.
std::vector<uint8_t> Quieter(std::vector<uint8_t> input, int bits) {
  for (size_t i = 0; i + 1 < input.size(); i += 2) {
    const auto v = static_cast<int16_t>(input[i] | input[i + 1] << 8);
    const auto q = static_cast<uint16_t>(v >> bits);
    input[i] = static_cast<uint8_t>(q);
    input[i + 1] = static_cast<uint8_t>(q >> 8);
  }
  return input;
}

EncoderOptions Options(int channels, bool joint, int blockLength = 0, int depth = 0) {
  EncoderOptions o;
  o.channels = channels;
  o.jointStereo = joint;
  o.blockLength = blockLength;
  o.adaptationDepth = depth;
  return o;
}


// The segments through DecodeSegmentsInParallel itself, `lanes` at a time
// on each worker: everything it delivers, in order.
struct Delivered {
  std::vector<uint8_t> pcm;
  std::vector<int64_t> progress;
  std::vector<SampleRange> damaged;
  std::string error;
  std::vector<uint8_t> digested;  // all of pcm, unless an error ended the run

  bool operator==(const Delivered& other) const {
    const auto same = [](const SampleRange& a, const SampleRange& b) { return a.first == b.first && a.last == b.last; };
    return pcm == other.pcm && progress == other.progress && error == other.error &&
           (!error.empty() || digested == other.digested) &&
           std::equal(damaged.begin(), damaged.end(), other.damaged.begin(), other.damaged.end(), same);
  }
};

// A stream whose integrity block is refused gives that error.
Delivered DecodeSegments(const std::vector<uint8_t>& stream, int workers, int lanes, bool recover) {
  MemorySource source(stream);
  Delivered d;
  const StreamHeader header = ReadStreamHeader(source);
  StreamLayout layout;
  try {
    layout = FindStreamLayout(header, source);
  } catch (const FatalError& e) {
    d.error = e.Text();
    return d;
  }
  EXPECT_TRUE(layout.integrity.has_value());
  EXPECT_FALSE(header.flags & kSavedBytesFlag);
  SegmentDecodingSetup setup{header, source, *layout.integrity, source.Position(), recover, 44100, false};
  setup.lanes = lanes;
  SegmentDelivery delivery;
  delivery.write = [&](const std::vector<uint8_t>& pcm) { d.pcm.insert(d.pcm.end(), pcm.begin(), pcm.end()); };
  delivery.progress = [&](int64_t done) { d.progress.push_back(done); };
  delivery.damaged = [&](const SampleRange& range) { d.damaged.push_back(range); };
  delivery.digest = [&](const std::vector<uint8_t>& pcm) { d.digested.insert(d.digested.end(), pcm.begin(), pcm.end()); };
  try {
    DecodeSegmentsInParallel(setup, workers, delivery);
    EXPECT_EQ(d.digested, d.pcm);
  } catch (const FatalError& e) {
    d.error = e.Text();
  }
  return d;
}

// By pairs on one, two and four workers as one after the other on one.
void ExpectPairsAsOneAfterTheOther(const std::vector<uint8_t>& stream, const std::string& what) {
  for (const bool recover : {false, true}) {
    const Delivered inOrder = DecodeSegments(stream, 1, 1, recover);
    for (const int workers : {1, 2, 4}) {
      EXPECT_TRUE(DecodeSegments(stream, workers, 2, recover) == inOrder)
          << what << (recover ? ", -F, " : ", ") << workers << " workers";
    }
  }
}

// The same result at every thread count, with -F and without, and by pairs
// as one after the other.
void ExpectSameAtEveryThreadCount(const std::vector<uint8_t>& stream, const std::string& what) {
  for (const bool recover : {false, true}) {
    const Decoded one = DecodeAt(stream, 1, recover);
    for (const int threads : kThreadCounts) {
      ExpectSame(DecodeAt(stream, threads, recover), one,
                 what + (recover ? ", -F, " : ", ") + std::to_string(threads) + " threads");
    }
  }
  ExpectPairsAsOneAfterTheOther(stream, what);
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
      {"mono, three segments", Excerpt("guitar-44k-mono.raw", 2 * 90000), {}},
      {"joint, two segments", Excerpt("synth-44k-stereo.raw", 4 * 60000), Options(2, true)},
      {"quiet: adaptive sections beside fixed ones", Quieter(stereo, 6), Options(2, true)},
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
    if (!k.input.empty()) ExpectPairsAsOneAfterTheOther(stream, k.name);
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
    // In the second segment of a pair (on one worker), the first, both, and
    // the last segment (alone in its job when the count is odd).
    const size_t last = intact.checks.segments.size() - 1;
    MemorySource headerSource(stream);
    ReadStreamHeader(headerSource);
    const uint64_t recordsStart = headerSource.Position();
    for (const std::vector<size_t>& damagedSegments : {std::vector<size_t>{1}, {0}, {0, 1}, {last}}) {
      for (const double at : {0.0, 0.01, 0.3, 0.5, 0.99}) {
        // Found by the CRC, and (sealed again) by the records' decoding or the MD5.
        Opened flipped = intact;
        std::string where = "flip at";
        for (const size_t k : damagedSegments) {
          const uint64_t start = std::max(intact.Start(k), recordsStart);
          const uint64_t byte = start + static_cast<uint64_t>(at * (intact.Start(k + 1) - start));
          flipped.beforeBlock[byte] ^= 0x24;
          where.append(" ").append(std::to_string(byte));
        }
        ExpectSameAtEveryThreadCount(flipped.Stream(), where);
        flipped.Reseal();
        const std::vector<uint8_t> sealed = flipped.Stream();
        EXPECT_NE(DecodeAt(sealed, 1).error, "") << where;
        ExpectSameAtEveryThreadCount(sealed, "sealed " + where);
      }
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

// A segment cut short (its bytes given to the next one, sealed again) ends
// in a residual section that runs out of input: the coder's error, met in
// turns in the first lane of a pair, the second or both, comes out as in
// order, and the other segment of the pair decodes whole (-F) or is
// written only when it comes first.
TEST(DecodingByPairs, ASegmentCutShortMeetsBadInputInItsLane) {
  const std::vector<uint8_t> input = Excerpt("orchestra-44k-stereo.raw", 4 * 140000);
  const std::vector<uint8_t> stream = Encode(input, Options(2, true));
  const Opened intact(stream);
  ASSERT_GE(intact.checks.segments.size(), 3u);
  for (const std::vector<size_t>& cutSegments : {std::vector<size_t>{0}, {1}, {0, 1}}) {
    int badInput = 0;
    for (uint32_t cut = 40; cut < 2000; cut += 97) {
      Opened shortened = intact;
      std::string what = "cut by " + std::to_string(cut) + " in";
      for (const size_t k : cutSegments) {
        shortened.checks.segments[k].bytes -= cut;
        shortened.checks.segments[k + 1].bytes += cut;
        what.append(" ").append(std::to_string(k));
      }
      shortened.Reseal();
      const std::vector<uint8_t> damaged = shortened.Stream();
      badInput += DecodeAt(damaged, 1).error.find("arithmetic decoder bad input") != std::string::npos;
      ExpectSameAtEveryThreadCount(damaged, what);
    }
    EXPECT_GT(badInput, 2) << cutSegments.size() << " segments cut, the first " << cutSegments[0];
  }
}

}  // namespace
}  // namespace zevo::test
