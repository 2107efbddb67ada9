// Writing and reading one transform record of 2048 samples: residuals of a
// rounded Laplacian (M about 5 to 8) and coefficient bands whose parameters
// fall from 6 at low frequencies to zero bands at the top.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "entropy/ac.h"
#include "entropy/block_payload.h"

namespace zevo {
namespace {

constexpr int kLogm = 11;
constexpr int kSize = 1 << kLogm;
constexpr int kBands = kSize / 32;

class NullSink final : public ByteSink {
 protected:
  void Emit(const uint8_t*, size_t) override {}
};

struct Block {
  std::vector<int16_t> residuals = std::vector<int16_t>(kSize);
  std::vector<int8_t> CB = std::vector<int8_t>(kBands);
  std::vector<int32_t> TK = std::vector<int32_t>(kSize);
  int nonzeroCount = 0;
};

int Laplacian(std::mt19937& random, double scale) {
  std::exponential_distribution<double> magnitude(1.0 / scale);
  const double x = magnitude(random);
  return static_cast<int>(std::lround(random() % 2 != 0 ? x : -x));
}

// scale 1.0 gives the fixed model (61% nonzero), 0.6 the adaptive one.
Block MakeBlock(double residualScale) {
  std::mt19937 random(1);
  Block block;
  for (int16_t& r : block.residuals) r = static_cast<int16_t>(std::clamp(Laplacian(random, residualScale), -31, 31));
  block.nonzeroCount = static_cast<int>(std::count_if(block.residuals.begin(), block.residuals.end(),
                                                      [](int16_t r) { return r != 0; }));
  for (int b = 0; b < kBands; ++b) {
    const int k = std::max(-3, 6 - 9 * b / (kBands / 2));
    block.CB[b] = static_cast<int8_t>(k == -2 ? -1 : k);
    for (int i = 32 * b; i < 32 * b + 32; ++i) {
      if (k >= 0) block.TK[i] = Laplacian(random, 1 << k);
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
  state.counters["per_sample"] =
      benchmark::Counter(kSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WriteBlockPayload(benchmark::State& state) {
  const Block block = MakeBlock(state.range(0) / 10.0);
  NullSink sink;
  PayloadWorkspace workspace;
  for (auto _ : state) Write(block, sink, workspace);
  SetCounters(state);
}

void BM_ReadBlockPayload(benchmark::State& state) {
  const Block block = MakeBlock(state.range(0) / 10.0);
  MemorySink sink;
  PayloadWorkspace workspace;
  Write(block, sink, workspace);
  sink.Flush();
  const std::vector<uint8_t> record = sink.Data();
  state.counters["bytes"] = static_cast<double>(record.size());
  MemorySource source(record);
  Block read;
  std::vector<int32_t> dCB(kBands);
  for (auto _ : state) {
    source.Rewind();
    source.ReadByte();  // the type byte, as the decoder driver reads it
    ReadBlockPayload(kLogm, read.residuals.data(), read.CB.data(), dCB.data(), read.TK.data(), source, workspace);
    benchmark::DoNotOptimize(read.residuals.data());
  }
  if (read.residuals != block.residuals || read.TK != block.TK) state.SkipWithError("round trip failed");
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
  r.adaptive = !(r.M > 2 && block.nonzeroCount > 3 * kSize / 5);
  for (int16_t x : block.residuals) r.symbols.push_back(x + r.M);
  r.counts.assign(2 * r.M + 1, 1);
  const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
  for (int i = 0; i < 7; ++i) r.counts[r.M - 3 + i] = centre[i];
  return r;
}

void StartModel(SymbolModel& model, const Residual& r) {
  model.StartModel(2 * r.M + 1, r.adaptive ? nullptr : r.counts.data(), r.adaptive);
}

void BM_EncodeResidual(benchmark::State& state) {
  const Residual r = MakeResidual(state.range(0) / 10.0);
  NullSink sink;
  SymbolModel model;
  for (auto _ : state) {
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
  MemorySink sink;
  SymbolModel model;
  StartModel(model, r);
  ArithmeticEncoder encoder;
  encoder.StartEncoding(&sink);
  for (int s : r.symbols) encoder.EncodeSymbol(model, s);
  encoder.DoneEncoding();
  sink.Flush();
  MemorySource source(sink.Data());
  std::vector<int> decoded(r.symbols.size());
  for (auto _ : state) {
    source.Rewind();
    StartModel(model, r);
    ArithmeticDecoder decoder;
    decoder.StartDecoding(source);
    for (int& s : decoded) s = decoder.DecodeSymbol(model);
    benchmark::DoNotOptimize(decoded.data());
  }
  if (decoded != r.symbols) state.SkipWithError("round trip failed");
  SetCounters(state);
}

BENCHMARK(BM_EncodeResidual)->Arg(6)->Arg(10);
BENCHMARK(BM_DecodeResidual)->Arg(6)->Arg(10);
BENCHMARK(BM_WriteBlockPayload)->Arg(6)->Arg(10);
BENCHMARK(BM_ReadBlockPayload)->Arg(6)->Arg(10);

}  // namespace
}  // namespace zevo
