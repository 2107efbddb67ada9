// Time per FDCT and per FIDCT for the block lengths the codec uses.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "transform/dct.h"

namespace {

std::vector<double> Samples(size_t n) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  std::vector<double> v(n);
  for (double& x : v) x = sample(random);
  return v;
}

// Each iteration restores the input, so the data stay in range.
template <void (*Transform)(double*, int, zevo::DctWorkspace&)>
void BM_Transform(benchmark::State& state) {
  const int logm = static_cast<int>(state.range(0));
  const std::vector<double> input = Samples(size_t{1} << logm);
  std::vector<double> v = input;
  zevo::DctWorkspace workspace;
  Transform(v.data(), logm, workspace);  // builds the tables of this length
  for (auto _ : state) {
    v = input;
    Transform(v.data(), logm, workspace);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}

BENCHMARK_TEMPLATE(BM_Transform, zevo::FDCT)->Name("FDCT")->DenseRange(7, 12);
BENCHMARK_TEMPLATE(BM_Transform, zevo::FIDCT)->Name("FIDCT")->DenseRange(7, 12);

}  // namespace
