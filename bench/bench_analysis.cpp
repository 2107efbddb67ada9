// Planning is the encoder's main cost: up to eight transforms and
// quantisations per frame at depth 3; -e's search of a frame is its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "encode/extra/cut_search.h"
#include "encode/block_planner.h"
#include "encode/predict.h"
#include "encode/quantise.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "format/format.h"

namespace zevo {
namespace {

// Channel 1 and channel 2 of the orchestral corpus file.
const std::vector<int16_t>& Music(int channel) {
  static const std::vector<std::vector<int16_t>> channels = [] {
    std::ifstream in(std::string(ZEVO_SHARED_DIR) + "/corpus/orchestra-44k-stereo.raw", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::vector<int16_t>> result(2);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
      for (int c = 0; c < 2; ++c) {
        const auto low = static_cast<uint8_t>(bytes[i + 2 * c]);
        const auto high = static_cast<uint8_t>(bytes[i + 2 * c + 1]);
        result[c].push_back(static_cast<int16_t>(low | high << 8));
      }
    }
    return result;
  }();
  return channels[channel];
}

// The file is part of the full corpus beside the project, not of a clone.
bool SkipWithoutMusic(benchmark::State& state) {
  if (!Music(0).empty()) return false;
  state.SkipWithError(
      "needs ../shared/corpus/orchestra-44k-stereo.raw (the full corpus beside the project), which is not there");
  return true;
}

// Frames of N samples taken in turn from the whole file.
void BM_PlanFrame(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  if (SkipWithoutMusic(state)) return;
  const std::vector<int16_t>& music = Music(0);
  BlockPlanner planner;
  ChannelPlan plan;
  size_t start = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(planner.PlanFrame(N, depth, music.data() + start, plan));
    start += N;
    if (start + N > music.size()) start = 0;
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_PlanFrame)->Args({2048, 3})->Args({2048, 2})->Args({2048, 1});

// -e's search of one channel's frame (of N samples, up to maxRecords records).
void BM_SearchFrame(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const int maxRecords = static_cast<int>(state.range(1));
  if (SkipWithoutMusic(state)) return;
  const std::vector<int16_t>& music = Music(0);
  RecordStages stages;
  CutSearch search;
  size_t start = 0;
  for (auto _ : state) {
    search.Search(music.data() + start, N, maxRecords, 0, stages);
    benchmark::DoNotOptimize(search.Polish(stages));
    start += N;
    if (start + N > music.size()) start = 0;
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SearchFrame)->Args({4096, 4})->Args({4096, 1})->Args({2048, 4});

void BM_PredictChannel(benchmark::State& state) {
  constexpr int N = 2048;
  if (SkipWithoutMusic(state)) return;
  const std::vector<int16_t>& x = Music(0);
  const std::vector<int16_t>& y = Music(1);
  std::vector<int16_t> d(N);
  size_t start = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PredictChannel(N, x.data() + start, y.data() + start, d.data()));
    start += N;
    if (start + N > x.size()) start = 0;
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_PredictChannel);

class DiscardingSink final : public ByteSink {
 protected:
  void Emit(const uint8_t*, size_t) override {}
};

// The TK sections of whole frames of music, quantised at N = 2048.
void BM_WriteBandValues(benchmark::State& state) {
  constexpr int N = 2048;
  if (SkipWithoutMusic(state)) return;
  const std::vector<int16_t>& music = Music(0);
  std::vector<ChannelPlan> plans(64);
  BlockPlanner planner;
  for (size_t f = 0; f < plans.size(); ++f) planner.PlanFrame(N, 1, music.data() + (f + 100) * N, plans[f]);
  DiscardingSink sink;
  BitWriter writer(sink);
  size_t f = 0;
  for (auto _ : state) {
    const ChannelPlan& plan = plans[f];
    for (int b = 0; b < N / kBandSize; ++b) WriteBandValues(writer, plan.TK.data() + b * kBandSize, plan.CB[b], kBandSize);
    writer.Flush();
    f = (f + 1) % plans.size();
  }
  state.SetItemsProcessed(state.iterations() * N);
  state.SetBytesProcessed(static_cast<int64_t>(sink.Position()));
}
BENCHMARK(BM_WriteBandValues);

}  // namespace
}  // namespace zevo
