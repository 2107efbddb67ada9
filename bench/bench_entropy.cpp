// Writing and reading one transform record of 2048 samples: residuals of a
// rounded Laplacian (M about 5 to 8) and coefficient bands whose parameters
// fall from 6 at low frequencies to zero bands at the top. The same record
// over and over lets the branch predictor learn it, so the records of the
// real corpus streams are measured as well (BM_*Real*).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "entropy/ac.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "entropy/block_payload.h"
#include "entropy/lookup_model.h"
#include "format/format.h"

namespace zevo {
namespace {

// 1 << 11 gives 2048 samples, hence 64 bands of 32 coefficients.
constexpr int kLogm = 11;
constexpr int kSize = 1 << kLogm;
constexpr int kBands = kSize / 32;

class NullSink final : public ByteSink {
 protected:
  void Emit(const uint8_t*, size_t) override {}
};

// The input of one transform record. TK holds 32 values for each entry of CB, and nonzeroCount
// must match residuals, since Write passes it on without counting again.
struct Block {
  std::vector<int16_t> residuals = std::vector<int16_t>(kSize);
  std::vector<int8_t> CB = std::vector<int8_t>(kBands);
  std::vector<int32_t> TK = std::vector<int32_t>(kSize);
  int nonzeroCount = 0;
};

// Draws an exponential magnitude with mean scale, then a random sign, and rounds to the nearest
// integer. Magnitudes below 0.5 become 0, so a value is nonzero with probability exp(-0.5 /
// scale): 0.61 at scale 1.0 and 0.43 at 0.6.
int Laplacian(std::mt19937& random, double scale) {
  std::exponential_distribution<double> magnitude(1.0 / scale);
  const double x = magnitude(random);
  return static_cast<int>(std::lround(random() % 2 != 0 ? x : -x));
}

// scale 1.0 gives the fixed model (61% nonzero), 0.6 the adaptive one.
Block MakeBlock(double residualScale, unsigned seed = 1) {
  std::mt19937 random(seed);
  Block block;
  // The clamp keeps M at 31 or less, so a residual has at most 63 distinct symbols.
  for (int16_t& r : block.residuals) r = static_cast<int16_t>(std::clamp(Laplacian(random, residualScale), -31, 31));
  block.nonzeroCount = static_cast<int>(std::count_if(block.residuals.begin(), block.residuals.end(),
                                                      [](int16_t r) { return r != 0; }));
  for (int b = 0; b < kBands; ++b) {
    // Integer division makes k fall in steps: band 0 gets 6, band 4 gets 6 - 36 / 32 = 5, band 24
    // gets 0, bands 25 to 28 get -1, bands 29 to 31 get -2, and from band 32 up it is -3.
    const int k = std::max(-3, 6 - 9 * b / (kBands / 2));
    // A k of -2 is stored as -1, so bands 25 to 31 all carry the same parameter and the same kind
    // of values.
    block.CB[b] = static_cast<int8_t>(k == -2 ? -1 : k);
    for (int i = 32 * b; i < 32 * b + 32; ++i) {
      // The scale doubles with each step of k, from 1 at k = 0 to 64 at k = 6. Bands with k = -3
      // match neither condition and keep the zeros TK was created with.
      if (k >= 0) block.TK[i] = Laplacian(random, 1 << k);
      // About one value in five is nonzero here, and then it is 1 or -1.
      if (k == -2 || k == -1) block.TK[i] = static_cast<int>(random() % 5 == 0) * (random() % 2 != 0 ? 1 : -1);
    }
  }
  return block;
}

void Write(const Block& block, ByteSink& sink, PayloadWorkspace& workspace) {
  WriteBlockPayload(kLogm, block.residuals.data(), block.CB.data(), block.TK.data(), block.nonzeroCount, kNoLag,
                    sink, workspace);
}

void SetCounters(benchmark::State& state) {
  // An iteration-invariant rate multiplies kSize by the iterations and divides by the time;
  // kInvert turns that into time per sample. It fits only benchmarks that code exactly one block
  // per iteration.
  state.counters["per_sample"] =
      benchmark::Counter(kSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: the residual scale in tenths, and the number of different
// blocks taken in turn (1 lets the branch predictor learn the block).
std::vector<Block> MakeBlocks(const benchmark::State& state) {
  std::vector<Block> blocks;
  // Seeds start at 1, so the single block of a {6, 1} run is also the first of the 64 blocks of a
  // {6, 64} run. range(0) / 10.0 turns 6 into a scale of 0.6.
  for (int i = 0; i < state.range(1); ++i) blocks.push_back(MakeBlock(state.range(0) / 10.0, 1 + i));
  return blocks;
}

void BM_WriteBlockPayload(benchmark::State& state) {
  const std::vector<Block> blocks = MakeBlocks(state);
  NullSink sink;
  // One workspace serves all the iterations, so what is measured is repeated use, not the cost of
  // setting it up.
  PayloadWorkspace workspace;
  size_t next = 0;
  for (auto _ : state) {
    Write(blocks[next], sink, workspace);
    next = (next + 1) % blocks.size();
  }
  SetCounters(state);
}

void BM_ReadBlockPayload(benchmark::State& state) {
  const std::vector<Block> blocks = MakeBlocks(state);
  std::vector<std::vector<uint8_t>> records;
  PayloadWorkspace workspace;
  // The records are written before timing starts, each into a sink of its own, so that records[i]
  // belongs to blocks[i] and the loop can compare the two.
  for (const Block& block : blocks) {
    MemorySink sink;
    Write(block, sink, workspace);
    sink.Flush();
    records.push_back(sink.Data());
  }
  // The size of the first record only; with 64 blocks the others may differ.
  state.counters["bytes"] = static_cast<double>(records[0].size());
  Block read;
  std::vector<int32_t> dCB(kBands);
  size_t next = 0;
  for (auto _ : state) {
    MemorySource source(records[next]);
    source.ReadByte();  // the type byte, as the decoder driver reads it
    ReadBlockPayload(kLogm, read.residuals.data(), read.CB.data(), dCB.data(), read.TK.data(), source, workspace);
    benchmark::DoNotOptimize(read.residuals.data());
    // The check runs in every iteration, so its cost is part of the figure. It covers residuals
    // and coefficients, not CB.
    if (read.residuals != blocks[next].residuals || read.TK != blocks[next].TK) {
      state.SkipWithError("round trip failed");
      // SkipWithError does not leave the loop by itself, so the break is needed.
      break;
    }
    next = (next + 1) % blocks.size();
  }
  SetCounters(state);
}

// The arithmetic-coded residual alone, as the payload codes it.
struct Residual {
  int M = 0;
  bool adaptive = false;
  std::vector<int> symbols;
  std::vector<int16_t> counts;
};

Residual MakeResidual(double scale) {
  const Block block = MakeBlock(scale);
  Residual r;
  for (int16_t x : block.residuals) r.M = std::max(r.M, std::abs(static_cast<int>(x)));
  // The fixed model needs M above 2 and more than 3 * 2048 / 5 = 1228 nonzero values. Scale 1.0
  // gives about 1242 on average, only just above, so the seed matters to which model is chosen.
  r.adaptive = !(r.M > 2 && block.nonzeroCount > 3 * kSize / 5);
  for (int16_t x : block.residuals) r.symbols.push_back(x + r.M);
  // Every symbol starts with a count of 1, because an arithmetic coder cannot code a symbol of
  // zero frequency. With M = 5 there are 11 counts: the centre fills 2 to 8, with 335 at index 5,
  // the symbol of the value 0, and indices 0, 1, 9 and 10 keep their 1.
  r.counts.assign(2 * r.M + 1, 1);
  const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
  for (int i = 0; i < 7; ++i) r.counts[r.M - 3 + i] = centre[i];
  return r;
}

// Encoder and decoder must both start from here with the same Residual, or their models differ and
// the symbols do not come back. An adaptive model gets no counts, only its number of symbols.
void StartModel(SymbolModel& model, const Residual& r) {
  model.StartModel(2 * r.M + 1, r.adaptive ? nullptr : r.counts.data(), r.adaptive);
}

// The coded bytes of r's symbols, for the decoding benchmarks.
std::vector<uint8_t> EncodedResidual(const Residual& r) {
  MemorySink sink;
  SymbolModel model;
  StartModel(model, r);
  ArithmeticEncoder encoder;
  encoder.StartEncoding(&sink);
  for (int s : r.symbols) encoder.EncodeSymbol(model, s);
  // DoneEncoding must come before the flush, as it completes the coded data that the sink then has
  // to hand over.
  encoder.DoneEncoding();
  sink.Flush();
  return sink.Data();
}

void BM_EncodeResidual(benchmark::State& state) {
  const Residual r = MakeResidual(state.range(0) / 10.0);
  NullSink sink;
  SymbolModel model;
  for (auto _ : state) {
    // The model is started afresh in each iteration because an adaptive one changes as it codes;
    // without this, later iterations would code with what earlier ones learned. The restart is
    // part of the time measured.
    StartModel(model, r);
    ArithmeticEncoder encoder;
    encoder.StartEncoding(&sink);
    for (int s : r.symbols) encoder.EncodeSymbol(model, s);
    encoder.DoneEncoding();
  }
  SetCounters(state);
}

void BM_DecodeResidual(benchmark::State& state) {
  const Residual r = MakeResidual(state.range(0) / 10.0);
  const std::vector<uint8_t> coded = EncodedResidual(r);
  MemorySource source(coded);
  SymbolModel model;
  std::vector<int> decoded(r.symbols.size());
  for (auto _ : state) {
    // Each pass reads the same bytes again, so the source goes back to its start and the model to
    // its initial state.
    source.Rewind();
    StartModel(model, r);
    ArithmeticDecoder decoder;
    decoder.StartDecoding(source);
    for (int& s : decoded) s = decoder.DecodeSymbol(model);
    benchmark::DoNotOptimize(decoded.data());
  }
  // Compared once after the loop, outside the timing, so it checks the symbols of the last
  // iteration.
  if (decoded != r.symbols) state.SkipWithError("round trip failed");
  SetCounters(state);
}

// The corpus files as the command line compresses them by default (stereo
// files with -c 2 -j).
const std::vector<std::vector<uint8_t>>& CorpusStreams() {
  // Encoded on the first call and kept, so all the real-data benchmarks share the same streams.
  // They come from the encoder built with this program, so a change to its decisions also changes
  // the records measured here.
  static const std::vector<std::vector<uint8_t>> streams = [] {
    std::vector<std::vector<uint8_t>> result;
    for (const char* name : {"drums-44k-stereo", "guitar-44k-mono", "moh-8k-mono", "orchestra-44k-stereo",
                             "synth-44k-stereo"}) {
      std::ifstream in(std::string(ZEVO_SHARED_DIR) + "/corpus/" + name + ".raw", std::ios::binary);
      const std::vector<uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // A missing file is passed over, so there may be fewer than five streams; the list is empty
      // only when none of the files can be read.
      if (raw.empty()) continue;
      MemorySource source(raw);
      MemorySink sink;
      EncoderOptions options;
      if (std::string(name).find("stereo") != std::string::npos) options.channels = 2, options.jointStereo = 1;
      EncodeStream(source, sink, options, nullptr);
      sink.Flush();
      result.push_back(sink.Data());
    }
    return result;
  }();
  return streams;
}

// Calls record(logm, source, payload start) at every transform record's
// payload; record reads the payload.
template <typename F>
void ForEachPayload(const std::vector<uint8_t>& stream, F&& record) {
  MemorySource source(stream);
  // Skips the six fixed header bytes. Bit 0x10 of the second one says that a length byte and that
  // many saved bytes follow before the first record.
  for (int i = 0; i < 6; ++i) source.ReadByte();
  if (stream[1] & 0x10) {
    const int saved = source.ReadByte();
    for (int i = 0; i < saved; ++i) source.ReadByte();
  }
  // ReadByte returns a negative value at the end of the stream, which ends the loop. The callback
  // must consume its payload exactly, since the next byte is taken as a type byte.
  for (int type; (type = source.ReadByte()) >= 0;) {
    // The top two bits select the layout: kind 0 has nothing more to skip, kind 1 has two further
    // bytes and no payload, kind 2 goes straight to its payload, and kind 3 has one byte before
    // it.
    const int kind = type >> 6;
    if (kind == 1) source.ReadByte(), source.ReadByte();
    if (kind < 2) continue;
    if (kind == 3) source.ReadByte();
    // The low three bits give the length: type 0x84 is kind 2 with logm 7 + 4 = 11, so 2048
    // samples. The callbacks' buffers hold 4096 values, enough for logm up to 12.
    record(7 + (type & 7), source);
  }
}

struct RealRecords {
  std::vector<Residual> residuals;
  int64_t symbols = 0;
};

// Decodes every payload once and rebuilds the symbols and the model choice that its residual was
// coded with, so that the residual coder can be timed without the rest of the record.
const RealRecords& CorpusResiduals() {
  static const RealRecords records = [] {
    RealRecords result;
    PayloadWorkspace workspace;
    std::vector<int16_t> residuals(4096);
    std::vector<int32_t> TK(4096), dCB(128);
    std::vector<int8_t> CB(128);
    for (const std::vector<uint8_t>& stream : CorpusStreams()) {
      ForEachPayload(stream, [&](int logm, MemorySource& source) {
        // Peeks at the first payload byte without consuming it. This has to happen before
        // ReadBlockPayload moves the position on, and it works because the source spans the whole
        // stream.
        const int rangeByte = stream[source.Position()];
        ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source, workspace);
        Residual r;
        // The low six bits hold M and the top bit marks an adaptive model: 0x85 means M = 5,
        // adaptive.
        r.M = rangeByte & 63;
        r.adaptive = (rangeByte & 0x80) != 0;
        for (int i = 0; i < (1 << logm); ++i) r.symbols.push_back(residuals[i] + r.M);
        r.counts.assign(2 * r.M + 1, 1);
        const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
        // Only fixed models get the centre counts. An adaptive record may have M below 3, and then
        // M - 3 would lie before the start of counts.
        if (!r.adaptive) std::copy(centre, centre + 7, r.counts.begin() + r.M - 3);
        result.symbols += 1 << logm;
        result.residuals.push_back(std::move(r));
      });
    }
    return result;
  }();
  return records;
}

// The files are part of the full corpus beside the project, not of a clone.
bool SkipWithoutCorpus(benchmark::State& state) {
  if (!CorpusStreams().empty()) return false;
  state.SkipWithError("needs ../shared/corpus (the full corpus beside the project), which is not there");
  return true;
}

// symbols must be the total of one iteration, that is one pass over all the records, because the
// counter multiplies it by the number of iterations.
void SetRealCounters(benchmark::State& state, int64_t symbols) {
  state.counters["per_symbol"] =
      benchmark::Counter(static_cast<double>(symbols), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Every record payload of the corpus streams, as the decoder reads them.
void BM_ReadRealPayloads(benchmark::State& state) {
  if (SkipWithoutCorpus(state)) return;
  const std::vector<std::vector<uint8_t>>& streams = CorpusStreams();
  PayloadWorkspace workspace;
  std::vector<int16_t> residuals(4096);
  std::vector<int32_t> TK(4096), dCB(128);
  std::vector<int8_t> CB(128);
  int64_t symbols = 0;
  for (auto _ : state) {
    // Reset in each pass, so that the total left after the loop is that of a single iteration.
    symbols = 0;
    for (const std::vector<uint8_t>& stream : streams) {
      ForEachPayload(stream, [&](int logm, MemorySource& source) {
        ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source, workspace);
        symbols += 1 << logm;
      });
    }
    benchmark::DoNotOptimize(residuals.data());
  }
  SetRealCounters(state, symbols);
}

// The coefficient sections of the corpus streams alone (written again from
// the values read, which gives their bytes), as the payload reader reads
// them: the band parameters, then the bands.
struct BandSection {
  std::vector<uint8_t> bytes;
  std::vector<int8_t> CB;
};

void BM_ReadRealBands(benchmark::State& state) {
  if (SkipWithoutCorpus(state)) return;
  std::vector<BandSection> sections;
  PayloadWorkspace workspace;
  std::vector<int16_t> residuals(4096);
  std::vector<int32_t> TK(4096), dCB(128);
  std::vector<int8_t> CB(128);
  int64_t values = 0;
  for (const std::vector<uint8_t>& stream : CorpusStreams()) {
    ForEachPayload(stream, [&](int logm, MemorySource& source) {
      ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source, workspace);
      const int bands = (1 << logm) / 32;
      MemorySink sink;
      BitWriter writer(sink);
      // The order written here, all the band parameters as one run and then the bands from 0 up,
      // is the order the timed loop reads in.
      WriteBandValues(writer, dCB.data(), 0, bands);
      for (int b = 0; b < bands; ++b) WriteBandValues(writer, TK.data() + 32 * b, CB[b], 32);
      // The bit writer is flushed first, to pass its last bits to the sink, and the sink after it,
      // before Data is taken.
      writer.Flush();
      sink.Flush();
      sections.push_back({sink.Data(), std::vector<int8_t>(CB.begin(), CB.begin() + bands)});
      // Each band counts as 33 values, its 32 coefficients and its parameter: 64 bands make 2112.
      values += bands * 33;
    });
  }
  for (auto _ : state) {
    for (const BandSection& section : sections) {
      MemorySource source(section.bytes);
      BitReader reader(source);
      const int bands = static_cast<int>(section.CB.size());
      // These parameters are read for their cost only. The bands below use the CB saved during
      // preparation, so deriving CB from dCB is not in the timing.
      ReadBandValues(reader, dCB.data(), 0, bands);
      for (int b = 0; b < bands; ++b) ReadBandValues(reader, TK.data() + 32 * b, section.CB[b], 32);
      benchmark::DoNotOptimize(TK.data());
    }
  }
  state.counters["per_value"] = benchmark::Counter(
      static_cast<double>(values), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The residual sections of the corpus streams alone.
void BM_EncodeRealResiduals(benchmark::State& state) {
  if (SkipWithoutCorpus(state)) return;
  const RealRecords& records = CorpusResiduals();
  NullSink sink;
  SymbolModel model;
  std::vector<int16_t> values;
  for (auto _ : state) {
    for (const Residual& r : records.residuals) {
      StartModel(model, r);
      ArithmeticEncoder encoder;
      encoder.UseCpuLevel(static_cast<CpuLevel>(state.range(0)));
      encoder.StartEncoding(&sink);
      values.assign(r.symbols.begin(), r.symbols.end());
      encoder.EncodeSymbols(model, static_cast<int>(values.size()), values.data(), 0);
      encoder.DoneEncoding();
    }
  }
  SetRealCounters(state, records.symbols);
}

// Arguments: the coder's copies (a CpuLevel, common/cpu.h), and whether fixed models decode through a
// LookupModel (made once per M beforehand, as the payload reader keeps them).
void BM_DecodeRealResiduals(benchmark::State& state) {
  if (SkipWithoutCorpus(state)) return;
  const RealRecords& records = CorpusResiduals();
  std::vector<std::vector<uint8_t>> sections;
  SymbolModel model;
  std::vector<std::unique_ptr<LookupModel>> lookups(64);
  for (const Residual& r : records.residuals) {
    sections.push_back(EncodedResidual(r));
    StartModel(model, r);
    if (!r.adaptive && !lookups[r.M]) lookups[r.M] = std::make_unique<LookupModel>(model);
  }
  const bool lookup = state.range(1) != 0;
  std::vector<int16_t> decoded(4096);
  for (auto _ : state) {
    for (size_t i = 0; i < sections.size(); ++i) {
      const Residual& r = records.residuals[i];
      MemorySource source(sections[i]);
      StartModel(model, r);
      ArithmeticDecoder decoder;
      decoder.UseCpuLevel(static_cast<CpuLevel>(state.range(0)));
      decoder.StartDecoding(source);
      const int count = static_cast<int>(r.symbols.size());
      if (lookup && !r.adaptive) {
        decoder.DecodeSymbols(*lookups[r.M], count, decoded.data(), 0);
      } else {
        decoder.DecodeSymbols(model, count, decoded.data(), 0);
      }
      benchmark::DoNotOptimize(decoded.data());
    }
  }
  SetRealCounters(state, records.symbols);
}

// The fixed-model residual sections of the corpus streams, as two lanes
// (the first half of them and the second half) decoded in turns, against
// the same sections decoded one after the other. A lane whose section is
// complete starts its next one while the other goes on mid-section, as in
// the decoding of two segments at once. Arguments: the coder's copies (a
// CpuLevel), and 1 for the sections in turns.
void BM_DecodeRealResidualsInTurns(benchmark::State& state) {
  if (SkipWithoutCorpus(state)) return;
  const RealRecords& records = CorpusResiduals();
  std::vector<std::vector<uint8_t>> sections;
  std::vector<const Residual*> residuals;
  std::vector<std::unique_ptr<LookupModel>> lookups(64);
  SymbolModel model;
  int64_t symbols = 0;
  for (const Residual& r : records.residuals) {
    if (r.adaptive) continue;
    sections.push_back(EncodedResidual(r));
    residuals.push_back(&r);
    symbols += static_cast<int64_t>(r.symbols.size());
    StartModel(model, r);
    if (!lookups[r.M]) lookups[r.M] = std::make_unique<LookupModel>(model);
  }
  const CpuLevel level = static_cast<CpuLevel>(state.range(0));
  struct Lane {
    size_t next = 0, end = 0;
    std::optional<MemorySource> source;
    ArithmeticDecoder decoder;
    SymbolRun run;
    std::vector<int16_t> values = std::vector<int16_t>(4096);
  };
  // Starts the lane's next section; false when it has none left.
  const auto start = [&](Lane& lane) {
    if (lane.next == lane.end) return false;
    const Residual& r = *residuals[lane.next];
    lane.source.emplace(sections[lane.next++]);
    lane.decoder.UseCpuLevel(level);
    lane.decoder.StartDecoding(*lane.source);
    lane.run = SymbolRun{lookups[r.M].get(), nullptr, lane.values.data(), static_cast<int>(r.symbols.size()), 0};
    return true;
  };
  Lane a, b;
  for (auto _ : state) {
    if (state.range(1) == 0) {
      a.next = 0, a.end = sections.size();
      while (start(a)) a.decoder.DecodeRest(a.run);
      benchmark::DoNotOptimize(a.values.data());
      continue;
    }
    a.next = 0, a.end = b.next = sections.size() / 2, b.end = sections.size();
    bool inA = start(a), inB = start(b);
    while (inA && inB) {
      ArithmeticDecoder::DecodeInTurns(a.decoder, a.run, b.decoder, b.run);
      if (a.run.Complete()) inA = start(a);
      if (b.run.Complete()) inB = start(b);
    }
    for (Lane* lane : {&a, &b}) {
      for (bool in = lane == &a ? inA : inB; in; in = start(*lane)) lane->decoder.DecodeRest(lane->run);
    }
    benchmark::DoNotOptimize(a.values.data());
    benchmark::DoNotOptimize(b.values.data());
  }
  SetRealCounters(state, symbols);
}

BENCHMARK(BM_EncodeResidual)->Arg(6)->Arg(10);
BENCHMARK(BM_DecodeResidual)->Arg(6)->Arg(10);
BENCHMARK(BM_WriteBlockPayload)->Args({6, 1})->Args({10, 1})->Args({6, 64})->Args({10, 64});
BENCHMARK(BM_ReadBlockPayload)->Args({6, 1})->Args({10, 1})->Args({6, 64})->Args({10, 64});
// Argument: the coder's copies, 0 portable, 1 AVX2 (common/cpu.h; the portable ones where the processor lacks it).
BENCHMARK(BM_EncodeRealResiduals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRealResiduals)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRealResidualsInTurns)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRealPayloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRealBands)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zevo
