// Time per FDCT and per FIDCT for the block lengths the codec uses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "transform/dct.h"

namespace {

// Each iteration restores the input (about 0.1 us of the time at N = 4096),
// so the data stay in range. Input and vector share one block, 64 doubles
// apart beyond N: copies between buffers 16 bytes off a 4 KiB multiple, as
// two equal vectors from malloc tend to be, run thirty times slower.
template <void (*Transform)(double*, int, zevo::DctWorkspace&)>
void BM_Transform(benchmark::State& state) {
  const int logm = static_cast<int>(state.range(0));
  const size_t n = size_t{1} << logm;
  std::vector<double> storage(2 * n + 64);
  double* input = storage.data();
  double* v = input + n + 64;
  std::mt19937 random(1);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (size_t i = 0; i < n; ++i) input[i] = sample(random);
  zevo::DctWorkspace workspace;
  Transform(v, logm, workspace);  // builds the tables of this length
  for (auto _ : state) {
    std::copy(input, input + n, v);
    Transform(v, logm, workspace);
    benchmark::DoNotOptimize(v);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

BENCHMARK_TEMPLATE(BM_Transform, zevo::FDCT)->Name("FDCT")->DenseRange(7, 12);
BENCHMARK_TEMPLATE(BM_Transform, zevo::FIDCT)->Name("FIDCT")->DenseRange(7, 12);

}  // namespace
