#include "encode/channel_plan.h"

#include <string>

#include "common/fatal.h"

namespace zevo {

namespace {

template <typename T>
void Grow(std::vector<T>& buffer, size_t n, const char* name) {
  if (buffer.size() >= n) return;
  try {
    buffer.resize(n);
  } catch (const std::bad_alloc&) {
    FatalExit(std::string("error in memory allocation for ") + name);
  }
}

}  // namespace

void ChannelPlan::Reserve(int N) {
  Grow(TK, static_cast<size_t>(N), "TK");
  Grow(CB, static_cast<size_t>(N / kBandSize), "CB");
  Grow(residual, static_cast<size_t>(N), "residuals");
}

bool ChannelPlan::HasTransform() const {
  for (int i = 0; i < count; ++i) {
    if (records[i].IsTransform()) return true;
  }
  return false;
}

}  // namespace zevo
