// Working buffers that grow to what a stream needs, and a failed allocation
// named after the buffer ("error in memory allocation for TK").
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "common/fatal.h"

namespace zevo {

template <typename T>
void Grow(std::vector<T>& buffer, size_t n, const char* name) {
  if (buffer.size() >= n) return;
  try {
    buffer.resize(n);
  } catch (const std::bad_alloc&) {
    FatalExit(std::string("error in memory allocation for ") + name);
  }
}

}  // namespace zevo
