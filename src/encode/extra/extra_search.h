// -e's decisions for one frame, the policy around the cut searches: for
// each coded channel its cut and records; in joint stereo whether channel 2
// is coded as itself or as its difference from channel 1, and at which of
// the candidate lags; which cuts get the polish; and for the final frame
// what fills its records after the input's last sample. The frame coder
// writes what it decides.
#pragma once

#include <cstdint>
#include <vector>

#include "encode/channel_plan.h"
#include "encode/extra/cut_search.h"
#include "encode/frame_encoder.h"
#include "encode/frame_input.h"
#include "encode/settings.h"

namespace zevo {

// The plans of a frame's coded channels, in stream order.
struct FramePlans {
  int channels = 0;
  ChannelPlan channel[2];

  void Write(int count, FrameBytes& out, PayloadWorkspace& payload) const;
};

class ExtraSearch {
 public:
  // Frames of up to N samples; polish: whether the kept cuts are polished
  // (a comparison of frame lengths can do without).
  ExtraSearch(ChannelMode mode, int N, bool polish);
  // The frame's plans: each channel's smallest cut; a final frame with the
  // padding of fewest bytes (each tried, its records written to measure).
  const FramePlans& Decide(const FrameSamples& frame);

 private:
  // The plans of the frame's samples as they are.
  void DecideSamples(const FrameSamples& frame, FramePlans& plans);
  void DecideSecondChannel(const FrameSamples& frame, int maxRecords, ChannelPlan& plan);
  // The candidate lag whose difference signal has the smallest quick cut
  // (in predicted_, its bytes in predictedBytes), or kNoLag.
  int PredictSecondChannel(const FrameSamples& frame, int maxRecords, int32_t& predictedBytes);

  const ChannelMode mode_;
  const bool polish_;
  RecordStages stages_;
  // Channel 2 as itself (and channel 1 before it), the best prediction so
  // far and the one being tried.
  CutSearch own_, predicted_, trial_;
  std::vector<int16_t> difference_, slopes_;
  FramePlans plans_, trialPlans_;  // the decision, and a final frame's trial
  FrameSamples padded_;            // a final frame, with the padding being tried
  FrameBytes measured_;            // its records
  PayloadWorkspace payload_;
};

}  // namespace zevo
