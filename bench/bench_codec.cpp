// Whole streams in memory: compression and extraction of ten seconds of
// the drums corpus file in joint stereo, by thread count (wall time).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "common/byte_io.h"

namespace zevo {
namespace {

const std::vector<uint8_t>& Drums() {
  static const std::vector<uint8_t> bytes = [] {
    std::ifstream in(std::string(ZEVO_SHARED_DIR) + "/corpus/drums-44k-stereo.raw", std::ios::binary);
    std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    data.resize(std::min<size_t>(data.size(), 10 * 44100 * 4));
    return data;
  }();
  return bytes;
}

EncoderOptions JointStereo(int threads) {
  EncoderOptions o;
  o.channels = 2;
  o.jointStereo = 1;
  o.threads = threads;
  return o;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pcm, int threads) {
  MemorySource source(pcm);
  MemorySink sink;
  EncodeStream(source, sink, JointStereo(threads), nullptr);
  sink.Flush();
  return sink.Data();
}

void BM_EncodeStream(benchmark::State& state) {
  if (Drums().empty()) {
    state.SkipWithError("the corpus is not beside the project");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Drums(), static_cast<int>(state.range(0))));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drums().size()));
}

void BM_DecodeStream(benchmark::State& state) {
  if (Drums().empty()) {
    state.SkipWithError("the corpus is not beside the project");
    return;
  }
  const std::vector<uint8_t> stream = Encode(Drums(), 1);
  for (auto _ : state) {
    MemorySource source(stream);
    MemorySink sink;
    DecodeStream(source, sink, false, nullptr, static_cast<int>(state.range(0)));
    sink.Flush();
    benchmark::DoNotOptimize(sink.Data().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drums().size()));
}

BENCHMARK(BM_EncodeStream)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeStream)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zevo
