// A table per transform length, built on first use and read-only after.
// Lookups are one atomic load; building happens once per length under that
// length's lock, so threads may share the tables and build different
// lengths at once.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "transform/dct.h"

namespace zevo {

template <typename Table>
class PerLengthCache {
 public:
  using Builder = Table (*)(int logm);

  explicit PerLengthCache(Builder build) : build_(build) {}

  const Table& Get(int logm) {
    const Table* table = published_[logm].load(std::memory_order_acquire);
    return table != nullptr ? *table : Build(logm);
  }

 private:
  const Table& Build(int logm) {
    std::lock_guard<std::mutex> lock(mutex_[logm]);
    if (!owned_[logm]) {
      owned_[logm] = std::make_unique<const Table>(build_(logm));
      published_[logm].store(owned_[logm].get(), std::memory_order_release);
    }
    return *owned_[logm];
  }

  Builder build_;
  std::array<std::mutex, kMaxTransformLogm + 1> mutex_;
  std::array<std::unique_ptr<const Table>, kMaxTransformLogm + 1> owned_;
  std::array<std::atomic<const Table*>, kMaxTransformLogm + 1> published_{};
};

}  // namespace zevo
