#include "encode/extra/extra_frame_coder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "encode/extra/tuning.h"
#include "encode/predict.h"
#include "format/format.h"
#include "format/joint_stereo.h"
#include "format/stream_header.h"

namespace zevo {

namespace {

// The lags worth trying: the one of least prediction error energy, and
// the one whose error has the least energy in its first difference (which
// weighs the high frequencies), or when both agree the second least
// energy. Ties keep the more negative lag. Their estimated cuts choose
// between them: the frame as one record would be cheaper to estimate, but
// misjudges a lag whose difference is small but for a burst (a delayed
// channel's first samples, which the mirrored edge does not predict).

int Smallest(const int64_t* E, int skip) {
  int best = skip == 0 ? 1 : 0;
  for (int i = 0; i < kLagCount; ++i) {
    if (i != skip && E[i] < E[best]) best = i;
  }
  return best;
}

// Halved first differences, so that they fit 16 bits.
void HalfDifferences(int n, const int16_t* x, int16_t* dx) {
  dx[0] = 0;
  for (int i = 1; i < n; ++i) dx[i] = static_cast<int16_t>((x[i] - x[i - 1]) >> 1);
}

int CandidateLags(int Nf, const int16_t* x, const int16_t* y, std::vector<int16_t>& scratch, int* lags) {
  int64_t E[kLagCount], slopeE[kLagCount];
  PredictionEnergies(Nf, x, y, E);
  scratch.resize(2 * static_cast<size_t>(Nf));
  HalfDifferences(Nf, x, scratch.data());
  HalfDifferences(Nf, y, scratch.data() + Nf);
  PredictionEnergies(Nf, scratch.data(), scratch.data() + Nf, slopeE);
  const int least = Smallest(E, -1);
  const int leastSlope = Smallest(slopeE, -1);
  lags[0] = least - kMaxLag;
  lags[1] = (leastSlope != least ? leastSlope : Smallest(E, least)) - kMaxLag;
  return tuning::kLagTrials;
}

// At most 1, 2 or 4 records per frame for the depths 1, 2 and 3.
int MaxRecords(int depth) { return depth == 3 ? 4 : depth; }

// What fills a final frame's record after the input's last sample: the
// reader restores none of it, so the coder may choose. Zeros (as read)
// suit a fade to silence; the last sample held, or the frame's samples
// mirrored back and forth, avoid a step where the music stops short.
enum class Padding { Zeros, HoldLast, Mirror };
constexpr Padding kPaddings[] = {Padding::Zeros, Padding::HoldLast, Padding::Mirror};

void Pad(Padding padding, int count, int Nf, std::vector<int16_t>& x) {
  if (x.size() < static_cast<size_t>(Nf)) return;  // a channel not coded
  for (int i = count; i < Nf; ++i) {
    const int t = i % (2 * count);  // forward through the samples, then back
    if (padding == Padding::Zeros) {
      x[i] = 0;
    } else if (padding == Padding::HoldLast) {
      x[i] = x[count - 1];
    } else {
      x[i] = x[t < count ? t : 2 * count - 1 - t];
    }
  }
}

}  // namespace

ExtraFrameCoder::ExtraFrameCoder(ChannelMode mode, int N, bool polish) : mode_(mode), polish_(polish) {
  plan_.Reserve(N);
}

void ExtraFrameCoder::CodeFrame(const FrameSamples& frame, FrameBytes& out) {
  if (frame.count == frame.Nf || frame.count == 0) {
    CodeSamples(frame, out);
    return;
  }
  // A final frame: coded with each padding, then again with the smallest.
  Padding best = Padding::Zeros;
  size_t fewest = SIZE_MAX;
  padded_ = frame;
  for (const Padding padding : kPaddings) {
    Pad(padding, frame.count, frame.Nf, padded_.channel1);
    Pad(padding, frame.count, frame.Nf, padded_.channel2);
    trialBytes_.Clear();
    CodeSamples(padded_, trialBytes_);
    if (trialBytes_.Data().size() < fewest) fewest = trialBytes_.Data().size(), best = padding;
  }
  Pad(best, frame.count, frame.Nf, padded_.channel1);
  Pad(best, frame.count, frame.Nf, padded_.channel2);
  CodeSamples(padded_, out);
}

void ExtraFrameCoder::CodeSamples(const FrameSamples& frame, FrameBytes& out) {
  const int maxRecords = MaxRecords(frame.depth);
  if (CodesChannel1(mode_)) {
    const int16_t* samples = frame.channel1.data();
    FramePlan plan = own_.Search(samples, frame.Nf, maxRecords, 0);
    if (polish_) own_.Polish(samples, 0, plan);
    WriteRecords(plan, kNoLag, frame.count, out);
  }
  if (CodesChannel2(mode_)) CodeSecondChannel(frame, maxRecords, out);
  out.Flush();
}

int ExtraFrameCoder::PredictSecondChannel(const FrameSamples& frame, int maxRecords, FramePlan& predicted) {
  const int Nf = frame.Nf;
  int lags[tuning::kLagTrials];
  const int trials = CandidateLags(Nf, frame.channel1.data(), frame.channel2.data(), scratch_, lags);
  int bestLag = kNoLag;
  for (int t = 0; t < trials; ++t) {
    trialSamples_.resize(Nf);
    DifferenceSignal(lags[t], Nf, frame.channel1.data(), frame.channel2.data(), trialSamples_.data());
    const FramePlan plan = trial_.QuickSearch(trialSamples_.data(), Nf, maxRecords, 1);
    if (bestLag == kNoLag || plan.bytes < predicted.bytes) {
      std::swap(trial_, predicted_);  // the plan's records move with it
      std::swap(trialSamples_, predictedSamples_);
      predicted = plan;
      bestLag = lags[t];
    }
  }
  return bestLag;
}

void ExtraFrameCoder::CodeSecondChannel(const FrameSamples& frame, int maxRecords, FrameBytes& out) {
  const int Nf = frame.Nf;
  const int16_t* samples = frame.channel2.data();
  FramePlan own = own_.QuickSearch(samples, Nf, maxRecords, 0);
  FramePlan predicted;
  const int bestLag = mode_ == ChannelMode::JointStereo ? PredictSecondChannel(frame, maxRecords, predicted) : kNoLag;
  // The estimated cuts choose between channel 2 as itself and its
  // prediction when one is smaller by more than a margin; closer ones
  // are both searched. Only the smaller searched plan is polished: the
  // polish seldom shrinks a plan by as much as the two differ, and it is
  // the slowest search of all.
  const bool close = bestLag != kNoLag && tuning::kPredictionMargin * std::abs(own.bytes - predicted.bytes) <= std::min(own.bytes, predicted.bytes);
  const bool searchOwn = bestLag == kNoLag || close || own.bytes <= predicted.bytes;
  const bool searchPredicted = bestLag != kNoLag && (close || predicted.bytes < own.bytes);
  if (searchOwn) own = own_.Refine(samples, 0);
  if (searchPredicted) predicted = predicted_.Refine(predictedSamples_.data(), 1);
  if (searchPredicted && (!searchOwn || predicted.bytes < own.bytes)) {
    if (polish_) predicted_.Polish(predictedSamples_.data(), 1, predicted);
    WriteRecords(predicted, bestLag, frame.count, out);
  } else {
    if (polish_) own_.Polish(samples, 0, own);
    WriteRecords(own, kNoLag, frame.count, out);
  }
}

void ExtraFrameCoder::WriteRecords(const FramePlan& plan, int lag, int count, FrameBytes& out) {
  plan_.count = plan.recordCount;
  plan_.lag = lag;
  for (int i = 0, pos = 0; i < plan.recordCount; pos += 1 << plan.records[i++]->logm) {
    const BlockRecord& record = *plan.records[i];
    PlannedRecord& planned = plan_.records[i];
    planned.kind = record.kind;
    planned.logm = record.logm;
    planned.value = record.value;
    if (record.kind != kTransformRecord) continue;
    planned.model = record.adaptive ? ResidualModel::Adaptive : ResidualModel::Fixed;
    std::copy(record.TK.begin(), record.TK.end(), plan_.TK.begin() + pos);
    std::copy(record.CB.begin(), record.CB.end(), plan_.CB.begin() + pos / kBandSize);
    std::copy(record.residual.begin(), record.residual.end(), plan_.residual.begin() + pos);
  }
  WriteChannelPlan(plan_, count, out, payload_);
}

}  // namespace zevo
