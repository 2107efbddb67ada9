// In-memory compression and extraction for the codec tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "decode/decoder.h"
#include "encode/encoder.h"
#include "encode/file_encoder.h"

namespace zevo::test {

inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, const EncoderOptions& options,
                                   std::FILE* console = nullptr) {
  MemorySource source(input);
  MemorySink sink;
  EncodeFile(source, sink, options, false, console);
  sink.Flush();
  return sink.Data();
}

inline std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, bool swap = false,
                                   std::FILE* console = nullptr, int threads = 1) {
  MemorySource source(stream);
  MemorySink sink;
  DecodeStream(source, sink, {swap, threads}, console);
  sink.Flush();
  return sink.Data();
}

// Reads everything, never seeks, knows no size: a pipe (or, told its size,
// a reader of the C interface); at most piece bytes at a time.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(const std::vector<uint8_t>& data, bool sized = false, size_t piece = SIZE_MAX)
      : ByteSource(4096), data_(data), sized_(sized), piece_(piece) {}
  bool ReadAt(uint64_t, uint8_t*, size_t) override { return false; }

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override {
    const size_t n = std::min({capacity, data_.size() - offset_, piece_});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset_), n, destination);
    offset_ += n;
    return n;
  }
  std::optional<uint64_t> Unfetched() override {
    return sized_ ? std::optional<uint64_t>(data_.size() - offset_) : std::nullopt;
  }
  void SeekToStart() override {}

 private:
  const std::vector<uint8_t>& data_;
  const bool sized_;
  const size_t piece_;
  size_t offset_ = 0;
};

// The text of a FatalError thrown by f, or "" when none is thrown.
template <typename F>
std::string FatalText(F&& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.Text();
  }
  return "";
}

// Everything written to a console while f runs.
template <typename F>
std::string ConsoleOf(F&& f) {
  std::FILE* console = std::tmpfile();
  f(console);
  // The position after f's writes is the text's length, so it must be taken before the rewind,
  // which also allows the switch from writing to reading.
  std::string text(static_cast<size_t>(std::ftell(console)), '\0');
  std::rewind(console);
  const size_t got = std::fread(text.data(), 1, text.size(), console);
  text.resize(got);
  std::fclose(console);
  return text;
}

// Low byte first: -2 becomes 0xFE, 0xFF.
inline std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  for (int16_t s : samples) {
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return bytes;
}

// The left channel sets the length, so right must hold at least as many samples.
inline std::vector<int16_t> Interleave(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
  std::vector<int16_t> both;
  for (size_t i = 0; i < left.size(); ++i) {
    both.push_back(left[i]);
    both.push_back(right[i]);
  }
  return both;
}

}  // namespace zevo::test
