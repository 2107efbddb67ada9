// Compression of one frame (every coded channel) into its records. Frames
// are independent: each FrameCoder owns its planner and workspaces, so
// several can code different frames at once, and the stream driver writes
// their bytes in frame order.
//
// The seam for other encoders: FrameCoder is the interface the driver
// calls; StandardFrameCoder is the default encoder, and a coder that only
// plans differently derives from it and overrides PlanChannel. MakeFrameCoder
// chooses the coder for a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/byte_io.h"
#include "encode/block_planner.h"
#include "encode/channel_plan.h"
#include "encode/frame_input.h"
#include "encode/settings.h"
#include "entropy/block_payload.h"
#include "transform/dct.h"

namespace zevo {

// A frame's records and, per record, the samples it stands for (for the
// progress figure).
class FrameBytes final : public ByteSink {
 public:
  FrameBytes() : ByteSink(4096) {}
  // Everything written, after a Flush.
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<int> recordSamples;
  // Empties it for the next frame.
  void Clear();

 protected:
  void Emit(const uint8_t* data, size_t n) override { data_.insert(data_.end(), data, data + n); }

 private:
  std::vector<uint8_t> data_;
};

// Writes the plan's records: each transform record with its residual (in
// the plan, under its model) and the plan's lag. count: the samples of
// the frame that are signal, for the progress figure of each record.
void WriteChannelPlan(const ChannelPlan& plan, int count, FrameBytes& out, PayloadWorkspace& payload);

class FrameCoder {
 public:
  virtual ~FrameCoder() = default;
  // Appends the frame's records to out and flushes it. On a FatalError,
  // out holds what was written before the fault.
  virtual void CodeFrame(const FrameSamples& frame, FrameBytes& out) = 0;
};

class StandardFrameCoder : public FrameCoder {
 public:
  StandardFrameCoder(ChannelMode mode, int N);
  void CodeFrame(const FrameSamples& frame, FrameBytes& out) override;

 protected:
  // Plans Nf samples of one channel at the depth: fills plan, returns its
  // estimated cost in bits.
  virtual int32_t PlanChannel(int Nf, int depth, const int16_t* samples, ChannelPlan& plan);

 private:
  // The plan of one channel, residuals included.
  const ChannelPlan& PlanChannel1(const FrameSamples& frame);
  const ChannelPlan& PlanChannel2(const FrameSamples& frame);
  int PlanPredicted(const FrameSamples& frame, int32_t costA);
  void ComputePlanResiduals(const int16_t* signal, ChannelPlan& plan);

  const ChannelMode mode_;
  std::vector<int16_t> difference_;
  std::vector<double> Temp_;
  ChannelPlan plan_, trialPlan_;
  BlockPlanner planner_;
  DctWorkspace dct_;
  PayloadWorkspace payload_;
};

// The coder of a stream's frames, for frames of up to N samples.
std::unique_ptr<FrameCoder> MakeFrameCoder(ChannelMode mode, int N, CoderKind kind);

}  // namespace zevo
