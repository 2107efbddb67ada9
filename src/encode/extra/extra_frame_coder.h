// The frame coder of -e: the same stream format, searched for fewer bytes.
// It writes what -e's search decides for each frame (extra_search.h).
#pragma once

#include "encode/extra/extra_search.h"
#include "encode/frame_encoder.h"

namespace zevo {

class ExtraFrameCoder final : public FrameCoder {
 public:
  // Frames of up to N samples; polish: the kept cuts' final search, which a
  // comparison of frame lengths can do without.
  ExtraFrameCoder(ChannelMode mode, int N, bool polish) : search_(mode, N, polish) {}
  void CodeFrame(const FrameSamples& frame, FrameBytes& out) override {
    search_.Decide(frame).Write(frame.count, out, payload_);
  }

 private:
  ExtraSearch search_;
  PayloadWorkspace payload_;
};

}  // namespace zevo
