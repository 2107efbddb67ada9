// The frame coder of -e: the same stream format, searched for fewer bytes.
// Each channel's frame is cut into one to four records by their searched
// sizes (analysis/frame_search.h); in joint stereo, channel 2 is coded as
// its difference from channel 1 at whichever of the most promising lags
// gives the fewest bytes, or as itself when that is smaller. Quick records
// (QuickBlock) narrow the choice before the slow searches run.
#pragma once

#include <vector>

#include "encode/extra/frame_search.h"
#include "encode/frame_encoder.h"

namespace zevo {

class ExtraFrameCoder final : public FrameCoder {
 public:
  // polish: the records' final band-by-band search (PolishBlock), which a
  // comparison of frame lengths can do without.
  ExtraFrameCoder(ChannelMode mode, int N, bool polish);
  void CodeFrame(const FrameSamples& frame, FrameBytes& out) override;

 private:
  // Codes the frame's samples as they are.
  void CodeSamples(const FrameSamples& frame, FrameBytes& out);
  void CodeSecondChannel(const FrameSamples& frame, int maxRecords, FrameBytes& out);
  // The candidate lag whose difference signal has the smallest estimated
  // cut (its plan in predicted, its searcher predicted_).
  int PredictSecondChannel(const FrameSamples& frame, int maxRecords, FramePlan& predicted);
  void WriteRecords(const FramePlan& plan, int lag, int count, FrameBytes& out);
  ChannelPlan plan_;  // the records to write

  const ChannelMode mode_;
  const bool polish_;
  std::vector<int16_t> scratch_;
  // The plans point into their searchers: channel 2 as itself, the best
  // prediction so far and the one being tried, each with its samples.
  FrameSearcher own_, predicted_, trial_;
  std::vector<int16_t> predictedSamples_, trialSamples_;
  PayloadWorkspace payload_;
  FrameSamples padded_;    // a final frame, with the padding being tried
  FrameBytes trialBytes_;  // its records
};

}  // namespace zevo
