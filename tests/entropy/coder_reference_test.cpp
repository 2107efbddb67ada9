// The library's arithmetic coder against the plain reference form
// (reference_coder.h): the same bytes, symbols, bit counts and input
// positions on long random sequences, on the residual sections of the
// conformance streams, and on damaged input, with every copy of the coder's
// inner loops (common/cpu.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "entropy/ac.h"
#include "entropy/block_payload.h"
#include "entropy/lookup_model.h"
#include "entropy/scale.h"
#include "entropy_support.h"
#include "reference_coder.h"
#include "test_support.h"

namespace zevo {
namespace {

// The coder's copies that run here.
const std::vector<CpuLevel>& Levels() {
  static const std::vector<CpuLevel> levels = test::RunnableLevels(kCoderLevels);
  return levels;
}

// An alphabet, its model and a symbol sequence.
struct Sequence {
  int n = 1;
  bool adaptive = true;
  std::vector<int16_t> counts;  // empty: every count 1
  std::vector<int16_t> symbols;
};

struct Coded {
  std::vector<uint8_t> bytes;
  int32_t bitCount = 0;
};

Coded EncodeReference(const Sequence& q) {
  reference::Model model(q.n, q.counts, q.adaptive);
  reference::Encoder encoder;
  for (int16_t s : q.symbols) encoder.Encode(model, s);
  encoder.Done();
  return {encoder.Bytes(), encoder.BitCount()};
}

// In runs of varying length, as the payload and the single-symbol calls use it.
Coded Encode(const Sequence& q, CpuLevel level, ByteSink* sink) {
  SymbolModel model;
  model.StartModel(q.n, q.counts.empty() ? nullptr : q.counts.data(), q.adaptive);
  ArithmeticEncoder encoder;
  encoder.UseCpuLevel(level);
  encoder.StartEncoding(sink);
  const int total = static_cast<int>(q.symbols.size());
  for (int i = 0, run = 1; i < total; i += run, run = run % 97 + 1) {
    encoder.EncodeSymbols(model, std::min(run, total - i), q.symbols.data() + i, 0);
  }
  encoder.DoneEncoding();
  return {{}, encoder.EncodedBitCount()};
}

Coded Encode(const Sequence& q, CpuLevel level) {
  MemorySink sink;
  Coded coded = Encode(q, level, &sink);
  sink.Flush();
  coded.bytes = sink.Data();
  return coded;
}

// What a decoder did with an input: the symbols up to the end or up to the
// error, and where it stood.
struct Decoded {
  std::vector<int16_t> symbols;
  bool failed = false;
  int32_t bitCount = 0;
  int garbage = 0;

  bool operator==(const Decoded&) const = default;
};

Decoded DecodeReference(const Sequence& q, std::span<const uint8_t> bytes, size_t count) {
  Decoded d;
  try {
    reference::Model model(q.n, q.counts, q.adaptive);
    reference::Decoder decoder(bytes);
    for (size_t i = 0; i < count; ++i) {
      d.symbols.push_back(static_cast<int16_t>(decoder.Decode(model)));
      d.bitCount = decoder.BitCount();
      d.garbage = decoder.GarbageBytes();
    }
  } catch (const reference::Decoder::BadInput&) {
    d.failed = true;
  }
  return d;
}

// A decoder to compare: a copy of the inner loops, with the model itself
// or (fixed models only) through a LookupModel made from it.
struct DecoderForm {
  CpuLevel level;
  bool lookup;
  std::string Name() const { return std::string(" ") + CpuLevelName(level) + (lookup ? " lookup" : ""); }
};

std::vector<DecoderForm> DecoderForms(const Sequence& q) {
  std::vector<DecoderForm> forms;
  for (CpuLevel level : Levels()) {
    forms.push_back({level, false});
    if (!q.adaptive) forms.push_back({level, true});
  }
  return forms;
}

// Also checks where the source stands: at most eight bytes beyond the bits used.
Decoded Decode(const Sequence& q, std::span<const uint8_t> bytes, size_t count, DecoderForm form) {
  Decoded d;
  MemorySource source(bytes);
  SymbolModel model;
  model.StartModel(q.n, q.counts.empty() ? nullptr : q.counts.data(), q.adaptive);
  std::optional<LookupModel> lookup;
  if (form.lookup) lookup.emplace(model);
  ArithmeticDecoder decoder;
  decoder.UseCpuLevel(form.level);
  try {
    decoder.StartDecoding(source);
    std::vector<int16_t> run(97);
    for (size_t i = 0, length = 1; i < count; i += length, length = length % 97 + 1) {
      length = std::min(length, count - i);
      if (form.lookup) {
        decoder.DecodeSymbols(*lookup, static_cast<int>(length), run.data(), 0);
      } else {
        decoder.DecodeSymbols(model, static_cast<int>(length), run.data(), 0);
      }
      d.symbols.insert(d.symbols.end(), run.begin(), run.begin() + static_cast<long>(length));
    }
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Text(), "ac.cpp:77: error: arithmetic decoder bad input file\n");
    d.failed = true;
    // The reference stops at the symbol in error; runs stop at their start.
    return d;
  }
  d.bitCount = decoder.DecodedBitCount();
  d.garbage = decoder.GarbageBytes();
  EXPECT_EQ(static_cast<int64_t>(source.Position()), decoder.BytesTaken());
  EXPECT_LE(decoder.BytesTaken(), (d.bitCount + 7) / 8 + 8);
  return d;
}

// The reference's result without the symbols of an unfinished run.
void ExpectSameDecoding(const Decoded& reference, const Decoded& decoded, const std::string& where) {
  ASSERT_EQ(reference.failed, decoded.failed) << where;
  if (reference.failed) {
    ASSERT_LE(decoded.symbols.size(), reference.symbols.size()) << where;
    ASSERT_TRUE(std::equal(decoded.symbols.begin(), decoded.symbols.end(), reference.symbols.begin())) << where;
    return;
  }
  EXPECT_EQ(reference, decoded) << where;
}

void ExpectSameAsReference(const Sequence& q, const std::string& where) {
  const Coded expected = EncodeReference(q);
  for (CpuLevel level : Levels()) {
    const std::string at = where + " " + CpuLevelName(level);
    const Coded coded = Encode(q, level);
    ASSERT_EQ(coded.bytes, expected.bytes) << at;
    ASSERT_EQ(coded.bitCount, expected.bitCount) << at;
    ASSERT_EQ(Encode(q, level, nullptr).bitCount, expected.bitCount) << at;
  }
  const Decoded reference = DecodeReference(q, expected.bytes, q.symbols.size());
  for (DecoderForm form : DecoderForms(q)) {
    const Decoded decoded = Decode(q, expected.bytes, q.symbols.size(), form);
    EXPECT_EQ(decoded.symbols, q.symbols) << where << form.Name();
    ExpectSameDecoding(reference, decoded, where + form.Name());
  }
}

Sequence RandomSequence(std::mt19937& random, size_t length) {
  Sequence q;
  q.n = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 127 : 63));
  q.adaptive = random() % 2 == 0;
  if (!q.adaptive || random() % 3 == 0) {
    // Counts up to the limit, the residual models' peak or a flat spread.
    const int most = std::max(1, (16383 - 1) / q.n);
    q.counts.resize(q.n);
    for (int16_t& c : q.counts) c = static_cast<int16_t>(1 + random() % (random() % 2 == 0 ? most : 8));
  }
  const int centre = q.n / 2;
  std::geometric_distribution<int> spread(0.05 + 0.9 * (random() % 16) / 16.0);
  const bool uniform = random() % 4 == 0;
  for (size_t i = 0; i < length; ++i) {
    int s = uniform ? static_cast<int>(random() % q.n) : centre + (random() % 2 != 0 ? 1 : -1) * spread(random);
    q.symbols.push_back(static_cast<int16_t>(std::clamp(s, 0, q.n - 1)));
  }
  return q;
}

TEST(CoderAgainstReference, RandomSequences) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 400; ++trial) {
    const size_t length = trial % 20 == 0 ? 60000 : random() % 5000;
    ExpectSameAsReference(RandomSequence(random, length), "trial " + std::to_string(trial));
  }
}

// Long runs of one symbol halve the adaptive model many times over; a
// symbol of count 1 beside a huge one takes the narrowest intervals and the
// longest runs of owed bits.
TEST(CoderAgainstReference, HalvingAndExtremeIntervals) {
  for (int n : {1, 2, 5, 6, 17, 63, 127}) {
    Sequence q;
    q.n = n;
    q.symbols.assign(70000, static_cast<int16_t>(n - 1));
    for (size_t i = 0; i < q.symbols.size(); i += 1000) q.symbols[i] = 0;
    ExpectSameAsReference(q, "adaptive n " + std::to_string(n));

    q.adaptive = false;
    q.counts.assign(n, 1);
    q.counts[n / 2] = static_cast<int16_t>(16383 - (n - 1));
    for (size_t i = 0; i < q.symbols.size(); ++i) q.symbols[i] = static_cast<int16_t>(i % 3 == 0 ? 0 : n / 2);
    ExpectSameAsReference(q, "fixed n " + std::to_string(n));
  }
}

// The residual section's fixed model for every M the range byte can give,
// with symbols drawn from the model's own counts (tails included), as
// real sections are, and a stretch of each tail symbol in turn.
TEST(CoderAgainstReference, FixedResidualModels) {
  std::mt19937 random(12);
  for (int M = 3; M <= 63; ++M) {
    Sequence q;
    q.n = 2 * M + 1;
    q.adaptive = false;
    q.counts.assign(q.n, 1);
    const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
    std::copy(centre, centre + 7, q.counts.begin() + M - 3);
    std::discrete_distribution<int> draw(q.counts.begin(), q.counts.end());
    for (int i = 0; i < 30000; ++i) q.symbols.push_back(static_cast<int16_t>(draw(random)));
    for (int s = 0; s < q.n; ++s) q.symbols.insert(q.symbols.end(), 20, static_cast<int16_t>(s));
    ExpectSameAsReference(q, "M " + std::to_string(M));
  }
}

TEST(CoderAgainstReference, DamagedInput) {
  std::mt19937 random(99);
  int failures = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Sequence q = RandomSequence(random, 0);
    std::vector<uint8_t> noise(random() % 600);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(trial % 3 == 0 ? 0xFF : random());
    const size_t count = 1 + random() % 6000;
    const Decoded expected = DecodeReference(q, noise, count);
    failures += expected.failed;
    for (DecoderForm form : DecoderForms(q)) {
      ExpectSameDecoding(expected, Decode(q, noise, count, form), "trial " + std::to_string(trial) + form.Name());
    }
  }
  EXPECT_GT(failures, 50);
  EXPECT_LT(failures, 350);
}

// Walks the records of a stream and checks every residual section: the
// decoders agree, and both encoders write the section's bytes exactly.
void CheckStreamSections(const std::string& name, int& sections) {
  const std::vector<uint8_t> stream = test::ReadFileBytes(test::DataPath("vectors/" + name));
  MemorySource source(stream);
  for (int i = 0; i < 6; ++i) source.ReadByte();
  if (stream[1] & 0x10) {  // saved bytes
    const int saved = source.ReadByte();
    for (int i = 0; i < saved; ++i) source.ReadByte();
  }
  PayloadWorkspace workspace;
  std::vector<int16_t> residuals(4096);
  std::vector<int32_t> TK(4096), dCB(128);
  std::vector<int8_t> CB(128);
  for (int type; (type = source.ReadByte()) >= 0;) {
    const int kind = type >> 6, logm = 7 + (type & 7), n = 1 << logm;
    if (kind == 1) {
      source.ReadByte();
      source.ReadByte();
    }
    if (kind < 2) continue;
    if (kind == 3) source.ReadByte();
    const size_t start = source.Position();
    ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source, workspace);

    const int rangeByte = stream[start], M = rangeByte & 63;
    Sequence q;
    q.n = 2 * M + 1;
    q.adaptive = (rangeByte & 0x80) != 0;
    if (!q.adaptive) {
      q.counts.assign(q.n, 1);
      const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
      std::copy(centre, centre + 7, q.counts.begin() + M - 3);
    }
    for (int i = 0; i < n; ++i) q.symbols.push_back(static_cast<int16_t>(residuals[i] + M));
    const std::string where = name + " at " + std::to_string(start);
    const Coded expected = EncodeReference(q);
    ASSERT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), stream.begin() + start + 1)) << where;
    const std::span<const uint8_t> rest(stream.data() + start + 1, stream.size() - start - 1);
    for (CpuLevel level : Levels()) ASSERT_EQ(Encode(q, level).bytes, expected.bytes) << where;
    const Decoded reference = DecodeReference(q, rest, q.symbols.size());
    for (DecoderForm form : DecoderForms(q)) {
      ExpectSameDecoding(reference, Decode(q, rest, q.symbols.size(), form), where + form.Name());
    }
    ++sections;
  }
}

// Every stream of the conformance vectors (cases.txt names them).
TEST(CoderAgainstReference, ResidualSectionsOfRealStreams) {
  const std::vector<uint8_t> list = test::ReadFileBytes(test::DataPath("vectors/cases.txt"));
  std::istringstream lines(std::string(list.begin(), list.end()));
  int streams = 0, sections = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    CheckStreamSections(line.substr(0, line.find('|')) + ".zev", sections);
    ++streams;
  }
  EXPECT_GE(streams, 40);
  EXPECT_GT(sections, 800);
}

// The bounds without a division, at the tightest point of every total (the
// largest x = range * c that leaves the remainder t - 1) and elsewhere.
TEST(CoderAgainstReference, ScaledBoundsAreExact) {
  std::mt19937 random(5);
  for (int32_t t = 1; t <= kMaxFrequency; ++t) {
    const uint64_t m = kReciprocals[t];
    const uint64_t worst = (uint64_t{1} << 16) * static_cast<uint64_t>(t) - 1;
    ASSERT_EQ((worst * m) >> kScaleShift, worst / t) << "total " << t;
    for (int i = 0; i < 8; ++i) {
      const uint32_t range = (1u << 14) + 1 + random() % (3u << 14);
      const int32_t c = static_cast<int32_t>(random() % (t + 1));
      ASSERT_EQ(Scale(c, ScaleFactor(range, t)), static_cast<uint64_t>(range) * c / t) << t << " " << c;
    }
  }
}

}  // namespace
}  // namespace zevo
