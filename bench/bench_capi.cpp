// The streaming decoder of the C interface on a stereo stream of real music
// (the drum corpus file, joint stereo): decoding every frame, and seeking to
// the last sample, which entropy decodes the frames before it without
// reconstructing them. The ratio of the two is what a player's seek costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zevo.h"

namespace {

const std::vector<unsigned char>& Stream() {
  static const std::vector<unsigned char> stream = [] {
    std::ifstream in(std::string(ZEVO_SHARED_DIR) + "/corpus/drums-44k-stereo.raw", std::ios::binary);
    const std::vector<char> pcm{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<unsigned char> result;
    if (pcm.empty()) return result;
    zevo_params p;
    zevo_params_default(&p);
    p.channels = 2;
    p.joint_stereo = 1;
    void* data = nullptr;
    size_t size = 0;
    if (zevo_encode_memory(pcm.data(), pcm.size(), &p, &data, &size) == ZEVO_OK) {
      result.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    }
    zevo_free(data);
    return result;
  }();
  return stream;
}

struct MemoryReader {
  const std::vector<unsigned char>* data;
  size_t offset = 0;

  static int Read(void* user, void* buffer, size_t size, size_t* got) {
    auto* self = static_cast<MemoryReader*>(user);
    *got = std::min(size, self->data->size() - self->offset);
    std::memcpy(buffer, self->data->data() + self->offset, *got);
    self->offset += *got;
    return 0;
  }
};

// Opens a decoder on the stream; nullptr (and the benchmark skipped) without it.
zevo_decoder* Open(benchmark::State& state, MemoryReader& memory) {
  if (Stream().empty()) {
    state.SkipWithError("needs ../shared/corpus/drums-44k-stereo.raw (the full corpus beside the project)");
    return nullptr;
  }
  memory = {&Stream(), 0};
  const zevo_reader reader = {&MemoryReader::Read, nullptr, nullptr, &memory};
  zevo_decoder* decoder = nullptr;
  if (zevo_decoder_open(&reader, &decoder) != ZEVO_OK) state.SkipWithError(zevo_error_message());
  return decoder;
}

void SetRate(benchmark::State& state, uint64_t samples) {
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(samples) / 44100.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecoderReadAll(benchmark::State& state) {
  uint64_t samples = 0;
  std::vector<int16_t> buffer(2 * 4096);
  for (auto _ : state) {
    MemoryReader memory;
    zevo_decoder* decoder = Open(state, memory);
    if (decoder == nullptr) return;
    size_t count = 0;
    samples = 0;
    while (zevo_decoder_read(decoder, buffer.data(), 4096, &count) == ZEVO_OK && count > 0) samples += count;
    zevo_decoder_close(decoder);
  }
  SetRate(state, samples);
}
BENCHMARK(BM_DecoderReadAll)->Unit(benchmark::kMillisecond);

void BM_DecoderSeekToEnd(benchmark::State& state) {
  zevo_stream_info info{};
  std::vector<int16_t> buffer(2);
  for (auto _ : state) {
    MemoryReader memory;
    zevo_decoder* decoder = Open(state, memory);
    if (decoder == nullptr) return;
    zevo_decoder_info(decoder, &info);
    size_t count = 0;
    if (zevo_decoder_seek(decoder, info.sample_count - 1) != ZEVO_OK ||
        zevo_decoder_read(decoder, buffer.data(), 1, &count) != ZEVO_OK || count != 1) {
      state.SkipWithError("the seek failed");
    }
    zevo_decoder_close(decoder);
  }
  SetRate(state, info.sample_count);
}
BENCHMARK(BM_DecoderSeekToEnd)->Unit(benchmark::kMillisecond);

}  // namespace
