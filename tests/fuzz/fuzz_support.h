// Helpers shared by the fuzz targets.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/byte_io.h"

namespace zevo::fuzz {

// Thrown when a sink reaches its cap; a normal end for a fuzz input.
struct SinkFull {};

// A memory sink that stops at a cap. A few KB of stream can legally
// announce billions of samples of silence; past the cap nothing new is
// exercised, only time spent.
class CappedSink final : public ByteSink {
 public:
  explicit CappedSink(size_t cap) : ByteSink(4096), cap_(cap) {}
  const std::vector<uint8_t>& Data() const { return data_; }

 protected:
  void Emit(const uint8_t* data, size_t n) override {
    if (data_.size() + n > cap_) throw SinkFull{};
    data_.insert(data_.end(), data, data + n);
  }

 private:
  size_t cap_;
  std::vector<uint8_t> data_;
};

}  // namespace zevo::fuzz
