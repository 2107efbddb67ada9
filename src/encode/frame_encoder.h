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
#include "encode/frame_input.h"
#include "encode/plan.h"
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
  virtual int32_t PlanChannel(int Nf, int depth, const int16_t* samples, BlockPlan& plan);

 private:
  void CodeChannel(int channel, const FrameSamples& frame, FrameBytes& out);
  int PlanPredicted(const FrameSamples& frame, int32_t costA);
  void WriteSubBlocks(BlockPlan& plan, const int16_t* signal, int lag, int count, FrameBytes& out);

  const ChannelMode mode_;
  std::vector<int16_t> AWf_, difference_;
  std::vector<double> Temp_;
  BlockPlan plan_, trialPlan_;
  BlockPlanner planner_;
  DctWorkspace dct_;
  PayloadWorkspace payload_;
};

// The coder of a stream's frames, for frames of up to N samples.
std::unique_ptr<FrameCoder> MakeFrameCoder(ChannelMode mode, int N, CoderKind kind);

}  // namespace zevo
