/*
 * Turns a frame into record bytes: each coded channel is planned, the plan's transform records get
 * their residuals, and the plan is written out. In joint stereo, channel 2 is also planned as a
 * difference from channel 1, and costs are compared before residuals are computed, so just the
 * chosen plan gets them. Plans and buffers are members reused from call to call, so a coder
 * handles one frame at a time.
 */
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
  // Bytes still buffered in the sink must reach data_ before it is cleared, or they would turn up
  // in the next frame.
  Flush();
  data_.clear();
  recordSamples.clear();
}

void WriteChannelPlan(const ChannelPlan& plan, int count, FrameBytes& out, PayloadWorkspace& payload) {
  int pos = 0;
  for (int i = 0; i < plan.count; ++i) {
    const PlannedRecord& record = plan.records[i];
    // With count 3000 and two records of 2048, the first stands for 2048 samples and the second
    // for 952; records past the signal count 0.
    const int samples = std::min(1 << record.logm, count);
    count -= samples;
    out.recordSamples.push_back(samples);
    if (record.kind == kZeroRecord) {
      WriteZeroRecord(record.logm, out);
    } else if (record.kind == kConstantRecord) {
      WriteConstantRecord(record.logm, record.value, out);
    } else if (record.model == ResidualModel::DefaultRule) {
      WriteBlockPayload(record.logm, &plan.residual[pos], &plan.CB[pos / kBandSize], &plan.TK[pos], record.nonzero,
                        plan.lag, out, payload);
    } else {
      WriteBlockPayloadWithModel(record.logm, &plan.residual[pos], &plan.CB[pos / kBandSize], &plan.TK[pos],
                                 record.model == ResidualModel::Adaptive, plan.lag, out, payload);
    }
    // Zero and constant records advance pos too, since the plan's arrays are indexed by position
    // in the frame.
    pos += 1 << record.logm;
  }
}

StandardFrameCoder::StandardFrameCoder(ChannelMode mode, int N) : mode_(mode) {
  const size_t n = static_cast<size_t>(N);
  Temp_.resize(n);
  if (mode_ == ChannelMode::JointStereo) difference_.resize(n);
}

int32_t StandardFrameCoder::PlanChannel(int Nf, int depth, const int16_t* samples, ChannelPlan& plan) {
  return planner_.PlanFrame(Nf, depth, samples, plan);
}

void StandardFrameCoder::CodeFrame(const FrameSamples& frame, FrameBytes& out) {
  // Channel 1 has to be written before channel 2 is planned, because both use plan_.
  if (CodesChannel1(mode_)) WriteChannelPlan(PlanChannel1(frame), frame.count, out, payload_);
  if (CodesChannel2(mode_)) WriteChannelPlan(PlanChannel2(frame), frame.count, out, payload_);
  out.Flush();
}

const ChannelPlan& StandardFrameCoder::PlanChannel1(const FrameSamples& frame) {
  PlanChannel(frame.Nf, frame.depth, frame.channel1.data(), plan_);
  ComputePlanResiduals(frame.channel1.data(), plan_);
  return plan_;
}

const ChannelPlan& StandardFrameCoder::PlanChannel2(const FrameSamples& frame) {
  // plan_ keeps channel 2 as itself while the difference goes into trialPlan_, so either can be
  // returned without planning again.
  const int32_t costA = PlanChannel(frame.Nf, frame.depth, frame.channel2.data(), plan_);
  const int lag = mode_ == ChannelMode::JointStereo ? PlanPredicted(frame, costA) : kNoLag;
  if (lag == kNoLag) {
    ComputePlanResiduals(frame.channel2.data(), plan_);
    return plan_;
  }
  trialPlan_.lag = lag;
  ComputePlanResiduals(difference_.data(), trialPlan_);
  return trialPlan_;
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
  if (!trialPlan_.HasTransform()) {
    PlannedRecord& first = trialPlan_.records[0];
    const int len = 1 << first.logm;
    std::copy(difference_.begin(), difference_.begin() + len, Temp_.begin());
    const int32_t estimate = QuantiseBlock(Temp_.data(), trialPlan_.TK.data(), first.logm, trialPlan_.CB.data(), dct_);
    // The new estimate replaces what the first record cost before: a constant record's 24 bits
    // against an estimate of 100 raise costB by 76.
    costB += estimate - (first.kind == kZeroRecord ? 8 : 24);
    first.kind = kTransformRecord;
    first.value = 0;
  }
  // With costA 1000, a costB of 991 wins and 992 does not.
  return costB < costA - 8 ? lag : kNoLag;
}

// The residual of every transform record: the decoder's reconstruction,
// step for step; one beyond +-31 is quantised anew with a dither (its TK
// and CB change).
void StandardFrameCoder::ComputePlanResiduals(const int16_t* signal, ChannelPlan& plan) {
  int pos = 0;
  for (int i = 0; i < plan.count; ++i) {
    PlannedRecord& record = plan.records[i];
    const int logm = record.logm;
    if (record.IsTransform()) {
      ResidualSummary residual =
          ComputeResiduals(signal + pos, &plan.TK[pos], logm, Temp_.data(), dct_, &plan.residual[pos]);
      if (residual.largest > kMaxResidual) {
        residual = FitResiduals(signal + pos, &plan.TK[pos], &plan.CB[pos / kBandSize], logm, Temp_.data(), dct_,
                                &plan.residual[pos]);
      }
      // Set after any refit, so nonzero describes the residual finally kept; the default rule
      // sends the record through WriteBlockPayload, which takes that count.
      record.model = ResidualModel::DefaultRule;
      record.nonzero = residual.nonzero;
    }
    pos += 1 << logm;
  }
}

std::unique_ptr<FrameCoder> MakeFrameCoder(ChannelMode mode, int N, CoderKind kind) {
  // Both non-standard kinds of coder share one class, and its last argument is true for
  // CoderKind::Extra alone.
  if (kind != CoderKind::Standard) return std::make_unique<ExtraFrameCoder>(mode, N, kind == CoderKind::Extra);
  return std::make_unique<StandardFrameCoder>(mode, N);
}

}  // namespace zevo
