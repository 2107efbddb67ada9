#include "encode/frame_encoder.h"

#include <algorithm>

#include "encode/extra/extra_frame_coder.h"
#include "encode/predict.h"
#include "encode/quantise.h"
#include "encode/residual_fit.h"
#include "format/format.h"
#include "format/stream_header.h"

namespace zevo {

void FrameBytes::Clear() {
  Flush();
  data_.clear();
  recordSamples.clear();
}

StandardFrameCoder::StandardFrameCoder(ChannelMode mode, int N) : mode_(mode) {
  const size_t n = static_cast<size_t>(N);
  AWf_.resize(n);
  Temp_.resize(n);
  if (mode_ == ChannelMode::JointStereo) difference_.resize(n);
}

int32_t StandardFrameCoder::PlanChannel(int Nf, int depth, const int16_t* samples, BlockPlan& plan) {
  return planner_.PlanFrame(Nf, depth, samples, plan);
}

void StandardFrameCoder::CodeFrame(const FrameSamples& frame, FrameBytes& out) {
  if (CodesChannel1(mode_)) CodeChannel(1, frame, out);
  if (CodesChannel2(mode_)) CodeChannel(2, frame, out);
  out.Flush();
}

void StandardFrameCoder::CodeChannel(int channel, const FrameSamples& frame, FrameBytes& out) {
  if (channel == 1) {
    PlanChannel(frame.Nf, frame.depth, frame.channel1.data(), plan_);
    WriteSubBlocks(plan_, frame.channel1.data(), kNoLag, frame.count, out);
    return;
  }
  const int32_t costA = PlanChannel(frame.Nf, frame.depth, frame.channel2.data(), plan_);
  const int lag = mode_ == ChannelMode::JointStereo ? PlanPredicted(frame, costA) : kNoLag;
  if (lag == kNoLag) {
    WriteSubBlocks(plan_, frame.channel2.data(), kNoLag, frame.count, out);
  } else {
    WriteSubBlocks(trialPlan_, difference_.data(), lag, frame.count, out);
  }
}

// Plans channel 2 as its difference from the shifted channel 1. Returns the
// lag when that is more than 8 bits cheaper than costA, else kNoLag. Only
// transform records carry the lag, so a difference plan without one has
// its first sub-block coded as a transform sub-block (all-zero coefficients
// and residual for a zero sub-block), which every decoder reads correctly.
int StandardFrameCoder::PlanPredicted(const FrameSamples& frame, int32_t costA) {
  const int Nf = frame.Nf;
  const int lag = PredictChannel(Nf, frame.channel1.data(), frame.channel2.data(), difference_.data());
  if (lag == kNoLag) return kNoLag;
  int32_t costB = PlanChannel(Nf, frame.depth, difference_.data(), trialPlan_);
  bool hasTransform = false;
  for (int i = 0; i < trialPlan_.subBlockCount; ++i) hasTransform = hasTransform || trialPlan_.IsTransform(i);
  if (!hasTransform) {
    const int logm = trialPlan_.logm[0];
    const int len = 1 << logm;
    std::copy(difference_.begin(), difference_.begin() + len, Temp_.begin());
    const int32_t estimate = QuantiseBlock(Temp_.data(), trialPlan_.TK.data(), logm, trialPlan_.CB.data(), dct_);
    costB += estimate - (trialPlan_.isZero[0] ? 8 : 24);
    trialPlan_.isZero[0] = 0;
    trialPlan_.constantValue[0] = 0;
  }
  return costB < costA - 8 ? lag : kNoLag;
}

void StandardFrameCoder::WriteSubBlocks(BlockPlan& plan, const int16_t* signal, int lag, int count,
                                        FrameBytes& out) {
  int pos = 0;
  for (int i = 0; i < plan.subBlockCount; ++i) {
    const int logm = plan.logm[i];
    const int len = 1 << logm;
    ResidualSummary residual;
    if (plan.IsTransform(i)) {
      // The decoder's reconstruction, step for step.
      residual = ComputeResiduals(signal + pos, &plan.TK[pos], logm, Temp_.data(), dct_, AWf_.data());
      if (residual.largest > kMaxResidual) {
        residual = FitResiduals(signal + pos, &plan.TK[pos], &plan.CB[pos / kBandSize], logm, Temp_.data(), dct_,
                                AWf_.data());
      }
    }
    out.recordSamples.push_back(std::min(len, count));
    if (plan.isZero[i]) {
      WriteZeroRecord(logm, out);
    } else if (plan.constantValue[i] != 0) {
      WriteConstantRecord(logm, plan.constantValue[i], out);
    } else {
      WriteBlockPayload(logm, AWf_.data(), &plan.CB[pos / kBandSize], &plan.TK[pos], residual.nonzero, lag, out, payload_);
    }
    pos += len;
  }
}

std::unique_ptr<FrameCoder> MakeFrameCoder(ChannelMode mode, int N, CoderKind kind) {
  if (kind != CoderKind::Standard) return std::make_unique<ExtraFrameCoder>(mode, kind == CoderKind::Extra);
  return std::make_unique<StandardFrameCoder>(mode, N);
}

}  // namespace zevo
