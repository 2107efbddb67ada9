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

// A corpus file as stereo PCM, repeated up to seconds when given, in a
// joint stereo stream with the integrity block; empty without the corpus.
std::vector<unsigned char> EncodedStereo(const char* corpusFile, size_t seconds) {
  std::ifstream in(std::string(ZEVO_SHARED_DIR) + "/corpus/" + corpusFile, std::ios::binary);
  const std::vector<char> piece{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<unsigned char> result;
  if (piece.empty()) return result;
  std::vector<char> pcm = piece;
  if (seconds > 0) {
    const size_t bytes = seconds * 44100 * 4;
    while (pcm.size() < bytes) pcm.insert(pcm.end(), piece.begin(), piece.end());
    pcm.resize(bytes);
  }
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
}

const std::vector<unsigned char>& Stream() {
  static const std::vector<unsigned char> stream = EncodedStereo("drums-44k-stereo.raw", 0);
  return stream;
}

// A stream in memory, read in order or (for the seekable opening) by position.
struct MemoryReader {
  const std::vector<unsigned char>* data;
  size_t offset = 0;

  static int Read(void* user, void* buffer, size_t size, size_t* got) {
    auto* self = static_cast<MemoryReader*>(user);
    if (ReadAt(user, self->offset, buffer, size, got) != 0) return 1;
    self->offset += *got;
    return 0;
  }
  static int ReadAt(void* user, uint64_t offset, void* buffer, size_t size, size_t* got) {
    auto* self = static_cast<MemoryReader*>(user);
    const size_t at = std::min<size_t>(static_cast<size_t>(offset), self->data->size());
    *got = std::min(size, self->data->size() - at);
    std::memcpy(buffer, self->data->data() + at, *got);
    return 0;
  }
  static int Size(void* user, uint64_t* size) {
    *size = static_cast<MemoryReader*>(user)->data->size();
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

// Four minutes of stereo (the synth corpus file repeated) with its
// integrity block, read by position: a player's seek to 95 % and one
// second read from there, against reading the whole stream through the
// same decoder. The seek goes straight to the target's segment.
const std::vector<unsigned char>& FourMinutes() {
  static const std::vector<unsigned char> stream = EncodedStereo("synth-44k-stereo.raw", 240);
  return stream;
}

zevo_decoder* OpenFourMinutes(benchmark::State& state, MemoryReader& memory) {
  if (FourMinutes().empty()) {
    state.SkipWithError("needs ../shared/corpus/synth-44k-stereo.raw (the full corpus beside the project)");
    return nullptr;
  }
  memory = {&FourMinutes(), 0};
  const zevo_reader reader = {&MemoryReader::Read, nullptr, &MemoryReader::Size, &memory};
  zevo_decoder* decoder = nullptr;
  if (zevo_decoder_open_seekable(&reader, &MemoryReader::ReadAt, &decoder) != ZEVO_OK) {
    state.SkipWithError(zevo_error_message());
  }
  return decoder;
}

// samples per channel from the decoder's position, in reads of 4096.
uint64_t ReadSamples(zevo_decoder* decoder, uint64_t samples, std::vector<int16_t>& buffer) {
  uint64_t got = 0;
  size_t count = 0;
  while (got < samples && zevo_decoder_read(decoder, buffer.data(), 4096, &count) == ZEVO_OK && count > 0) got += count;
  return got;
}

void BM_FourMinutesReadAll(benchmark::State& state) {
  std::vector<int16_t> buffer(2 * 4096);
  for (auto _ : state) {
    MemoryReader memory;
    zevo_decoder* decoder = OpenFourMinutes(state, memory);
    if (decoder == nullptr) return;
    benchmark::DoNotOptimize(ReadSamples(decoder, UINT64_MAX, buffer));
    zevo_decoder_close(decoder);
  }
}
BENCHMARK(BM_FourMinutesReadAll)->Unit(benchmark::kMillisecond);

void BM_FourMinutesSeekAndReadASecond(benchmark::State& state) {
  std::vector<int16_t> buffer(2 * 4096);
  for (auto _ : state) {
    MemoryReader memory;
    zevo_decoder* decoder = OpenFourMinutes(state, memory);
    if (decoder == nullptr) return;
    zevo_stream_info info{};
    zevo_decoder_info(decoder, &info);
    if (zevo_decoder_seek(decoder, info.sample_count / 100 * 95) != ZEVO_OK ||
        ReadSamples(decoder, 44100, buffer) < 44100) {
      state.SkipWithError("the seek failed");
    }
    zevo_decoder_close(decoder);
  }
}
BENCHMARK(BM_FourMinutesSeekAndReadASecond)->Unit(benchmark::kMillisecond);

}  // namespace
