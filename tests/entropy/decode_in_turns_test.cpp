// Two lanes of sections decoded in turns (DecodeInTurns, then DecodeRest
// for the lane left alone), fixed models and adaptive ones in either lane,
// against every section decoded alone by DecodeSymbols: the same symbols, bits, bytes taken and garbage, and
// for damaged input the same error after the same symbols, in either lane
// or both, while the other lane's sections still come out whole. Every
// copy of the coder's loops (common/cpu.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "entropy/ac.h"
#include "entropy/lookup_model.h"
#include "test_support.h"

namespace zevo {
namespace {

const std::vector<CpuLevel>& Levels() {
  static const std::vector<CpuLevel> levels = test::RunnableLevels(kCoderLevels);
  return levels;
}

constexpr const char* kBadInput = "ac.cpp:77: error: arithmetic decoder bad input file\n";
// In the values not yet decoded (symbols - 3 are at least -3).
constexpr int16_t kNotDecoded = INT16_MIN;

// A model and the input of one section: the coded symbols, or noise.
struct Section {
  int n = 0;
  bool adaptive = false;
  std::shared_ptr<const LookupModel> lookup;  // of a fixed model
  int count = 0;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> values;  // coded, as decoded (symbol - 3); none for noise
};

// The counts of a fixed model of n symbols: the residual models' peak in
// the middle (as real sections have), or a single huge count, whose
// neighbours take the narrowest intervals.
std::vector<int16_t> FixedCounts(int n, bool peaked) {
  std::vector<int16_t> counts(n, 1);
  if (peaked) {
    counts[n / 2] = static_cast<int16_t>(16383 - (n - 1));
  } else {
    const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
    for (int i = 0; i < 7; ++i) counts[std::clamp(n / 2 - 3 + i, 0, n - 1)] += centre[i];
  }
  return counts;
}

// count symbols, coded: drawn from the fixed model's counts, or, for an
// adaptive model, mostly near the middle (peaked: one symbol in long runs,
// which halve the counts again and again). Or noise in their place (0xFF
// runs meet the end of the input soonest).
Section MakeSection(std::mt19937& random, int n, bool adaptive, bool peaked, int count, bool damaged) {
  const std::vector<int16_t> counts = FixedCounts(n, peaked);
  SymbolModel model;
  model.StartModel(n, adaptive ? nullptr : counts.data(), adaptive);
  Section section{n, adaptive, adaptive ? nullptr : std::make_shared<const LookupModel>(model), count, {}, {}};
  if (damaged) {
    section.bytes.resize(random() % (count / 4 + 2));
    const bool ones = random() % 2 == 0;
    for (uint8_t& b : section.bytes) b = ones ? 0xFF : static_cast<uint8_t>(random());
    return section;
  }
  std::discrete_distribution<int> draw(counts.begin(), counts.end());
  std::geometric_distribution<int> spread(peaked ? 0.97 : 0.5);
  MemorySink sink;
  ArithmeticEncoder encoder;
  encoder.StartEncoding(&sink);
  for (int i = 0; i < count; ++i) {
    const int away = (random() % 2 != 0 ? 1 : -1) * spread(random);
    const int symbol = adaptive ? std::clamp(n / 2 + away, 0, n - 1) : draw(random);
    encoder.EncodeSymbol(model, symbol);
    section.values.push_back(static_cast<int16_t>(symbol - 3));
  }
  encoder.DoneEncoding();
  sink.Flush();
  section.bytes = sink.Data();
  return section;
}

// What became of a section: its symbols (up to the error), and where its
// decoder and input stood.
struct Outcome {
  std::vector<int16_t> symbols;
  std::string error;
  int32_t bitCount = 0;
  int32_t bytesTaken = 0;
  int garbage = 0;
  uint64_t position = 0;

  bool operator==(const Outcome&) const = default;
};

// A lane: its sections decoded one after the other, up to the first error
// (which ends a segment).
using Lane = std::vector<Section>;

struct Decoding {
  std::optional<MemorySource> source;
  ArithmeticDecoder decoder;
  SymbolModel adaptive;
  std::vector<int16_t> values;
  SymbolRun run;

  void Start(const Section& s, CpuLevel level) {
    source.emplace(s.bytes);
    decoder.UseCpuLevel(level);
    decoder.StartDecoding(*source);
    values.assign(static_cast<size_t>(s.count), kNotDecoded);
    run = SymbolRun{s.lookup.get(), nullptr, values.data(), s.count, 3};
    if (s.adaptive) {
      adaptive.StartModel(s.n, nullptr, true);
      run.adaptive = &adaptive;
    }
  }
  // All at once, as the payload reader did before decoding in turns.
  void DecodeWhole(const Section& s) {
    if (s.adaptive) {
      decoder.DecodeSymbols(adaptive, s.count, values.data(), 3);
    } else {
      decoder.DecodeSymbols(*s.lookup, s.count, values.data(), 3);
    }
  }
  // The symbols stored: every one before an error.
  int Stored() const { return static_cast<int>(std::find(values.begin(), values.end(), kNotDecoded) - values.begin()); }
  Outcome Result(std::string error) const {
    return {{values.begin(), values.begin() + Stored()}, std::move(error), decoder.DecodedBitCount(),
            decoder.BytesTaken(), decoder.GarbageBytes(), source->Position()};
  }
};

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error.Text();
  }
  return "";
}

std::vector<Outcome> DecodeAlone(const Lane& lane, CpuLevel level) {
  std::vector<Outcome> outcomes;
  Decoding d;
  for (const Section& s : lane) {
    d.Start(s, level);
    const std::string error = ErrorOf([&] { d.DecodeWhole(s); });
    if (!s.values.empty()) {
      EXPECT_EQ(d.values, s.values);
    }
    outcomes.push_back(d.Result(error));
    if (!error.empty()) break;
  }
  return outcomes;
}

// As the segment worker drives its lanes: in turns while both have a
// section, a lane that stops going on with its next section, the last
// lane alone.
struct LaneInTurns {
  const Lane* sections;
  size_t next = 0;
  bool done = false;
  Decoding d;
  std::vector<Outcome> outcomes;

  bool Active() const { return !done; }
  void StartNext(CpuLevel level) {
    if (next == sections->size()) {
      done = true;
      return;
    }
    d.Start((*sections)[next++], level);
  }
  // The section is over: complete, or ended by bad input (raised as
  // FinishBlockPayload raises it), which ends the lane.
  void Finish(CpuLevel level) {
    if (d.run.badInput) {
      EXPECT_EQ(d.run.decoded, d.Stored());
    }
    const std::string error = ErrorOf([&] {
      if (d.run.badInput) ArithmeticDecoder::RaiseBadInput();
      d.decoder.DecodeRest(d.run);
    });
    outcomes.push_back(d.Result(error));
    if (!error.empty()) {
      done = true;
      return;
    }
    StartNext(level);
  }
};

std::pair<std::vector<Outcome>, std::vector<Outcome>> DecodeInTurns(const Lane& a, const Lane& b, CpuLevel level) {
  LaneInTurns first{&a, 0, false, {}, {}}, second{&b, 0, false, {}, {}};
  first.StartNext(level);
  second.StartNext(level);
  while (first.Active() && second.Active()) {
    ArithmeticDecoder::DecodeInTurns(first.d.decoder, first.d.run, second.d.decoder, second.d.run);
    const bool firstStopped = first.d.run.Complete() || first.d.run.badInput;
    const bool secondStopped = second.d.run.Complete() || second.d.run.badInput;
    EXPECT_TRUE(firstStopped || secondStopped);
    if (firstStopped) first.Finish(level);
    if (secondStopped) second.Finish(level);
  }
  for (LaneInTurns* lane : {&first, &second}) {
    while (lane->Active()) lane->Finish(level);
  }
  return {first.outcomes, second.outcomes};
}

// The model of a section: fixed (through its table) or adaptive, spread
// or peaked.
enum class Model { kFixed, kFixedPeaked, kAdaptive, kAdaptivePeaked };

struct Case {
  const char* name;
  // Per lane: its sections, each an alphabet size, a model, a symbol
  // count and whether its bytes are damaged.
  struct SectionShape {
    int n;
    Model model;
    int count;
    bool damaged;
  };
  std::vector<SectionShape> a, b;
};

Lane MakeLane(std::mt19937& random, const std::vector<Case::SectionShape>& shapes) {
  Lane lane;
  for (const Case::SectionShape& s : shapes) {
    const bool adaptive = s.model == Model::kAdaptive || s.model == Model::kAdaptivePeaked;
    const bool peaked = s.model == Model::kFixedPeaked || s.model == Model::kAdaptivePeaked;
    lane.push_back(MakeSection(random, s.n, adaptive, peaked, s.count, s.damaged));
  }
  return lane;
}

TEST(DecodingInTurns, GivesWhatEachSectionGivesAlone) {
  constexpr Model F = Model::kFixed, FP = Model::kFixedPeaked, A = Model::kAdaptive, AP = Model::kAdaptivePeaked;
  const Case cases[] = {
      {"small M, equal lengths", {{7, F, 2048, false}, {7, F, 2048, false}}, {{7, F, 2048, false}}},
      {"large M", {{127, F, 4096, false}}, {{127, F, 4096, false}, {99, F, 4096, false}}},
      {"small against large M", {{7, F, 4096, false}}, {{127, F, 4096, false}}},
      {"short records against long ones",
       {{13, F, 1, false}, {13, F, 16, false}, {9, F, 128, false}, {21, F, 128, false}, {7, F, 1, false}},
       {{15, F, 4096, false}}},
      {"different lengths on both sides",
       {{11, F, 4096, false}, {11, F, 128, false}, {11, F, 2048, false}},
       {{17, F, 128, false}, {17, F, 512, false}, {17, F, 4096, false}, {17, F, 256, false}}},
      {"narrowest intervals", {{63, FP, 4096, false}}, {{5, FP, 3000, false}, {127, FP, 1000, false}}},
      // 255 symbols up have no table: every state takes the full search.
      {"models without a table", {{300, F, 2048, false}}, {{9, F, 2048, false}, {260, FP, 512, false}}},
      // Up to 5 symbols the adaptive search starts in the middle, above that
      // it counts.
      {"adaptive in both lanes", {{3, A, 2048, false}, {5, A, 128, false}}, {{13, A, 4096, false}, {1, A, 64, false}}},
      {"adaptive halving", {{5, AP, 4096, false}}, {{63, AP, 4096, false}, {3, AP, 2048, false}}},
      {"fixed beside adaptive", {{7, F, 2048, false}, {5, A, 2048, false}, {9, F, 128, false}},
       {{3, A, 512, false}, {127, F, 4096, false}, {25, A, 1024, false}}},
      {"one lane empty", {}, {{7, F, 256, false}, {5, A, 128, false}}},
      {"damage in lane A", {{9, F, 2048, true}, {9, F, 2048, false}}, {{9, F, 512, false}, {9, F, 4096, false}}},
      {"damage in lane B", {{9, F, 4096, false}, {9, F, 128, false}}, {{9, F, 1024, false}, {13, F, 2048, true}}},
      {"damage in both lanes", {{127, F, 4096, true}}, {{7, F, 128, false}, {7, F, 4096, true}}},
      {"damage in adaptive lanes", {{5, A, 2048, true}, {7, F, 128, false}},
       {{3, A, 128, false}, {13, A, 4096, true}}},
      {"damage at the first symbol", {{7, F, 16, true}}, {{3, A, 1, true}}},
  };
  std::mt19937 random(77);
  for (const Case& c : cases) {
    // Several draws of each, so that damage ends sections at many points.
    for (int draw = 0; draw < 8; ++draw) {
      const Lane a = MakeLane(random, c.a), b = MakeLane(random, c.b);
      for (const CpuLevel level : Levels()) {
        const std::string where = std::string(c.name) + ", draw " + std::to_string(draw) + " " + CpuLevelName(level);
        const std::vector<Outcome> aloneA = DecodeAlone(a, level), aloneB = DecodeAlone(b, level);
        const auto [inTurnsA, inTurnsB] = DecodeInTurns(a, b, level);
        EXPECT_EQ(inTurnsA, aloneA) << where << ", lane A";
        EXPECT_EQ(inTurnsB, aloneB) << where << ", lane B";
        for (const std::vector<Outcome>* lane : {&aloneA, &aloneB}) {
          for (const Outcome& o : *lane) {
            if (!o.error.empty()) {
              EXPECT_EQ(o.error, kBadInput) << where;
            }
          }
        }
      }
    }
  }
}

// Damaged sections do end with bad input in the cases above, in either lane
// (the comparison alone would pass if none did).
TEST(DecodingInTurns, DamagedSectionsMeetBadInput) {
  std::mt19937 random(5);
  int failed = 0;
  for (int draw = 0; draw < 40; ++draw) {
    const Lane lane = MakeLane(random, {{9, draw % 2 == 0 ? Model::kFixed : Model::kAdaptive, 2048, true}});
    failed += !DecodeAlone(lane, Levels().front()).back().error.empty();
  }
  EXPECT_GT(failed, 30);
}

}  // namespace
}  // namespace zevo
