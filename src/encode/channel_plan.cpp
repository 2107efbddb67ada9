/*
 * Sizes a plan's frame-long buffers, with one CB entry per band, and tells whether any record in
 * use is a transform.
 */
#include "encode/channel_plan.h"

#include "common/buffers.h"

namespace zevo {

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
