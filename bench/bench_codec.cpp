// Whole streams in memory: compression and extraction of ten seconds of
// the drums corpus file in joint stereo, and compression of the guitar
// corpus file (mono, about eight seconds), by thread count (wall time); the
// segments of the drums stream decoded one at a time or two in turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "decode/decoder.h"
#include "decode/segment_decoding.h"
#include "decode/stream_layout.h"
#include "encode/encoder.h"
#include "encode/file_encoder.h"

namespace zevo {
namespace {

// A file that can't be opened yields an empty vector, which the benchmarks test for before they
// run. The resize can only shorten, because the limit is capped at the size read.
std::vector<uint8_t> CorpusFile(const char* name, size_t limit) {
  std::ifstream in(std::string(ZEVO_SHARED_DIR) + "/corpus/" + name, std::ios::binary);
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  data.resize(std::min(data.size(), limit));
  return data;
}

const std::vector<uint8_t>& Drums() {
  // Ten seconds at 44100 frames of two 16-bit samples, 1,764,000 bytes. The static is filled on
  // the first call, which the benchmarks make before their timed loops.
  static const std::vector<uint8_t> bytes = CorpusFile("drums-44k-stereo.raw", 10 * 44100 * 4);
  return bytes;
}

const std::vector<uint8_t>& Guitar() {
  static const std::vector<uint8_t> bytes = CorpusFile("guitar-44k-mono.raw", SIZE_MAX);
  return bytes;
}

EncoderOptions JointStereo(int threads) {
  EncoderOptions o;
  o.channels = 2;
  o.jointStereo = 1;
  o.threads = threads;
  return o;
}

EncoderOptions Mono(int threads) {
  EncoderOptions o;
  o.threads = threads;
  return o;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pcm, const EncoderOptions& options) {
  MemorySource source(pcm);
  MemorySink sink;
  EncodeStream(source, sink, options, nullptr);
  sink.Flush();
  return sink.Data();
}

// Input gives the PCM bytes, Options the encoder options for a thread count.
template <const std::vector<uint8_t>& (*Input)(), EncoderOptions (*Options)(int)>
void BM_Encode(benchmark::State& state) {
  if (Input().empty()) {
    state.SkipWithError("the corpus is not beside the project");
    return;
  }
  const EncoderOptions options = Options(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Encode(Input(), options));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Input().size()));
}

// Threads (0: every core), and whether the stream has its integrity block,
// whose index lets the segments decode on the workers (without it only the
// reconstruction is shared out).
void BM_DecodeStream(benchmark::State& state) {
  if (Drums().empty()) {
    state.SkipWithError("the corpus is not beside the project");
    return;
  }
  EncoderOptions options = JointStereo(1);
  options.plain = state.range(1) == 0;
  MemorySource source(Drums());
  MemorySink coded;
  EncodeFile(source, coded, options, false, nullptr);  // the blocks too
  coded.Flush();
  const std::vector<uint8_t>& stream = coded.Data();
  for (auto _ : state) {
    MemorySource source(stream);
    MemorySink sink;
    DecodeStream(source, sink, {false, static_cast<int>(state.range(0))}, nullptr);
    sink.Flush();
    benchmark::DoNotOptimize(sink.Data().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drums().size()));
}

// The segments alone (no digest, nothing written), through
// DecodeSegmentsInParallel: workers, and the segments each decodes at once
// (1 one after the other, 2 in turns).
void BM_DecodeSegments(benchmark::State& state) {
  if (Drums().empty()) {
    state.SkipWithError("the corpus is not beside the project");
    return;
  }
  MemorySource input(Drums());
  MemorySink coded;
  EncodeFile(input, coded, JointStereo(1), false, nullptr);
  coded.Flush();
  MemorySource source(coded.Data());
  const StreamHeader header = ReadStreamHeader(source);
  const StreamLayout layout = FindStreamLayout(header, source);
  SegmentDecodingSetup setup{header, source, *layout.integrity, source.Position()};
  setup.lanes = static_cast<int>(state.range(1));
  SegmentDelivery delivery;
  size_t written = 0;
  delivery.write = [&](const std::vector<uint8_t>& pcm) { written += pcm.size(); };
  delivery.progress = [](int64_t) {};
  delivery.damaged = [](const SampleRange&) {};
  for (auto _ : state) DecodeSegmentsInParallel(setup, static_cast<int>(state.range(0)), delivery);
  if (written != state.iterations() * Drums().size()) state.SkipWithError("not every sample was decoded");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Drums().size()));
}

BENCHMARK_TEMPLATE(BM_Encode, Drums, JointStereo)->Name("BM_EncodeStream")->Arg(1)->Arg(2)->Arg(4)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Encode, Guitar, Mono)->Name("BM_EncodeMonoStream")->Arg(1)->Arg(4)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeStream)
    ->ArgNames({"threads", "index"})
    ->ArgsProduct({{1, 2, 4, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecodeSegments)
    ->ArgNames({"workers", "lanes"})
    ->ArgsProduct({{1, 4}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zevo
