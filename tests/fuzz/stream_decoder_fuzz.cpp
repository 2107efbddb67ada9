// Arbitrary bytes through the C interface's streaming decoder, in pieces of
// changing size and with seeks, against the codec's own extraction: where
// extraction gives samples, the decoder must give the same ones, also after
// a seek; every failure must come back as an error code, never a crash, a
// hang or a sanitizer report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "common/fatal.h"
#include "decode/decoder.h"
#include "fuzz_support.h"
#include "zevo.h"

namespace {

constexpr size_t kCap = 4u << 20;  // bytes of samples looked at, on both sides

struct Memory {
  const uint8_t* data;
  size_t size;
  size_t offset = 0;

  static int Read(void* user, void* buffer, size_t n, size_t* got) {
    Memory& m = *static_cast<Memory*>(user);
    *got = std::min(n, m.size - m.offset);
    if (*got > 0) std::memcpy(buffer, m.data + m.offset, *got);
    m.offset += *got;
    return 0;
  }
  static int Rewind(void* user) {
    static_cast<Memory*>(user)->offset = 0;
    return 0;
  }
};

[[noreturn]] void Mismatch(const char* what) {
  std::fprintf(stderr, "ERROR: stream decoder: %s\n", what);
  std::abort();
}

// The samples as extraction writes them: 8-bit unsigned or 16-bit little-endian.
void Append(std::vector<uint8_t>& out, const int16_t* samples, size_t values, bool eightBit) {
  for (size_t i = 0; i < values; ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    if (eightBit) {
      out.push_back(static_cast<uint8_t>(v + 128));
    } else {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
}

// Extraction's samples (after the saved bytes), when it gave any that the
// decoder must match: not when it wrote a WAV file's own header instead.
std::vector<uint8_t> Reference(const uint8_t* data, size_t size, const zevo_stream_info& info, bool& complete) {
  zevo::MemorySource source(std::span<const uint8_t>(data, size));
  zevo::fuzz::CappedSink sink(kCap + info.saved_size);
  complete = false;
  try {
    zevo::DecodeStream(source, sink, {false}, nullptr);
    complete = true;
  } catch (const zevo::FatalError&) {
  } catch (const zevo::fuzz::SinkFull&) {
  }
  if (!sink.Failed()) sink.Flush();  // a full sink keeps failing
  const std::vector<uint8_t>& out = sink.Data();
  if (out.size() < info.saved_size || !std::equal(info.saved_bytes, info.saved_bytes + info.saved_size, out.begin())) {
    return {};
  }
  return {out.begin() + static_cast<ptrdiff_t>(info.saved_size), out.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Memory memory{data, size};
  const zevo_reader reader = {&Memory::Read, &Memory::Rewind, nullptr, &memory};
  zevo_decoder* decoder = nullptr;
  if (zevo_decoder_open(&reader, &decoder) != ZEVO_OK) return 0;
  zevo_stream_info info;
  zevo_decoder_info(decoder, &info);
  const size_t width = (info.eight_bit ? 1u : 2u) * static_cast<size_t>(info.channels);
  bool complete = false;
  const std::vector<uint8_t> expected = Reference(data, size, info, complete);

  // Everything, in pieces whose sizes the input's bytes choose.
  std::vector<int16_t> buffer(2 * 4096);
  std::vector<uint8_t> got;
  int code = ZEVO_OK;
  for (size_t i = 0, count = 1; code == ZEVO_OK && count > 0 && got.size() < kCap; ++i) {
    const size_t capacity = 1 + data[i % size] % 4096u;
    code = zevo_decoder_read(decoder, buffer.data(), capacity, &count);
    if (code == ZEVO_OK) Append(got, buffer.data(), count * static_cast<size_t>(info.channels), info.eight_bit);
  }
  if (code != ZEVO_OK && code != ZEVO_ERROR_STREAM) Mismatch("a read failed with a code other than a stream error");
  if (complete && expected.size() < kCap && code != ZEVO_OK) Mismatch("extraction succeeded, the decoder failed");
  const size_t common = std::min(expected.size(), got.size());
  if (!std::equal(got.begin(), got.begin() + static_cast<ptrdiff_t>(common), expected.begin())) {
    Mismatch("the samples differ from extraction's");
  }

  // Seeks, forwards and back: each lands on the samples read above.
  const uint64_t n = info.sample_count;
  for (const uint64_t target : {n / 2, n / 7, n - n / 3, uint64_t{0}, n}) {
    size_t count = 0;
    if (zevo_decoder_seek(decoder, target) != ZEVO_OK) continue;  // the stream fails before it
    // Short of the target only where the records hold fewer samples than
    // the header announces (extraction writes what they hold).
    const uint64_t position = zevo_decoder_tell(decoder);
    if (position > target || (position < target && got.size() / width > position)) {
      Mismatch("a seek ends elsewhere than at its target or the end");
    }
    if (zevo_decoder_read(decoder, buffer.data(), 64, &count) != ZEVO_OK) continue;
    std::vector<uint8_t> piece;
    Append(piece, buffer.data(), count * static_cast<size_t>(info.channels), info.eight_bit);
    const uint64_t at = position * width;
    if (at + piece.size() <= got.size() &&
        !std::equal(piece.begin(), piece.end(), got.begin() + static_cast<ptrdiff_t>(at))) {
      Mismatch("a seek lands on other samples");
    }
  }
  zevo_decoder_close(decoder);
  return 0;
}
