#include "encode/extra/extra_search.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "encode/extra/tuning.h"
#include "encode/predict.h"
#include "format/format.h"
#include "format/joint_stereo.h"

namespace zevo {

namespace {

// What fills a final frame's records after the input's last sample: the
// reader restores none of it, so the coder may choose. Zeros (as read)
// suit a fade to silence; the last sample held, or the frame's samples
// mirrored back and forth, avoid a step where the music stops short.
enum class Padding { Zeros, HoldLast, Mirror };
constexpr Padding kPaddings[] = {Padding::Zeros, Padding::HoldLast, Padding::Mirror};

// The samples of x from count to Nf as the padding fills them (nothing
// when x is shorter: a channel not in the input).
void Pad(Padding padding, int count, int Nf, std::vector<int16_t>& x) {
  if (x.size() < static_cast<size_t>(Nf)) return;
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

// At most 1, 2 or 4 records per frame for the depths 1, 2 and 3.
int MaxRecords(int depth) { return depth == 3 ? 4 : depth; }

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

// The lags worth trying: the one of least prediction error energy, and
// the one whose error has the least energy in its first difference (which
// weighs the high frequencies), or when both agree the second least
// energy. Ties keep the more negative lag. Their estimated cuts choose
// between them: the frame as one record would be cheaper to estimate, but
// misjudges a lag whose difference is small but for a burst (a delayed
// channel's first samples, which the mirrored edge does not predict).
void CandidateLags(int Nf, const int16_t* x, const int16_t* y, std::vector<int16_t>& slopes,
                   int (&lags)[tuning::kLagTrials]) {
  static_assert(tuning::kLagTrials == 2, "the two lags above");
  int64_t E[kLagCount], slopeE[kLagCount];
  PredictionEnergies(Nf, x, y, E);
  slopes.resize(2 * static_cast<size_t>(Nf));
  HalfDifferences(Nf, x, slopes.data());
  HalfDifferences(Nf, y, slopes.data() + Nf);
  PredictionEnergies(Nf, slopes.data(), slopes.data() + Nf, slopeE);
  const int least = Smallest(E, -1);
  const int leastSlope = Smallest(slopeE, -1);
  lags[0] = least - kMaxLag;
  lags[1] = (leastSlope != least ? leastSlope : Smallest(E, least)) - kMaxLag;
}

}  // namespace

void FramePlans::Write(int count, FrameBytes& out, PayloadWorkspace& payload) const {
  for (int c = 0; c < channels; ++c) WriteChannelPlan(channel[c], count, out, payload);
  out.Flush();
}

ExtraSearch::ExtraSearch(ChannelMode mode, int N, bool polish) : mode_(mode), polish_(polish) {
  for (ChannelPlan& plan : plans_.channel) plan.Reserve(N);
  for (ChannelPlan& plan : trialPlans_.channel) plan.Reserve(N);
}

const FramePlans& ExtraSearch::Decide(const FrameSamples& frame) {
  if (frame.count == frame.Nf || frame.count == 0) {
    DecideSamples(frame, plans_);
    return plans_;
  }
  // A final frame: the smallest of its paddings (the first on a tie).
  size_t fewest = SIZE_MAX;
  padded_ = frame;
  for (const Padding padding : kPaddings) {
    Pad(padding, frame.count, frame.Nf, padded_.channel1);
    Pad(padding, frame.count, frame.Nf, padded_.channel2);
    DecideSamples(padded_, trialPlans_);
    measured_.Clear();
    trialPlans_.Write(frame.count, measured_, payload_);
    if (measured_.Data().size() < fewest) {
      fewest = measured_.Data().size();
      std::swap(plans_, trialPlans_);
    }
  }
  return plans_;
}

void ExtraSearch::DecideSamples(const FrameSamples& frame, FramePlans& plans) {
  const int maxRecords = MaxRecords(frame.depth);
  plans.channels = 0;
  if (CodesChannel1(mode_)) {
    own_.Search(frame.channel1.data(), frame.Nf, maxRecords, 0, stages_);
    if (polish_) own_.Polish(stages_);
    own_.Plan(kNoLag, plans.channel[plans.channels++]);
  }
  if (CodesChannel2(mode_)) DecideSecondChannel(frame, maxRecords, plans.channel[plans.channels++]);
}

int ExtraSearch::PredictSecondChannel(const FrameSamples& frame, int maxRecords, int32_t& predictedBytes) {
  const int Nf = frame.Nf;
  int lags[tuning::kLagTrials];
  CandidateLags(Nf, frame.channel1.data(), frame.channel2.data(), slopes_, lags);
  difference_.resize(Nf);
  int bestLag = kNoLag;
  for (const int lag : lags) {
    DifferenceSignal(lag, Nf, frame.channel1.data(), frame.channel2.data(), difference_.data());
    const int32_t bytes = trial_.Quick(difference_.data(), Nf, maxRecords, 1, stages_);
    if (bestLag == kNoLag || bytes < predictedBytes) {
      std::swap(trial_, predicted_);
      predictedBytes = bytes;
      bestLag = lag;
    }
  }
  return bestLag;
}

// The quick cuts choose between channel 2 as itself and its prediction when
// one is smaller by more than 1/tuning::kPredictionMargin; closer ones are
// both refined. Only the smaller refined cut is polished: the polish seldom
// shrinks a cut by as much as the two differ, and it is the slowest search
// of all.
void ExtraSearch::DecideSecondChannel(const FrameSamples& frame, int maxRecords, ChannelPlan& plan) {
  int32_t own = own_.Quick(frame.channel2.data(), frame.Nf, maxRecords, 0, stages_);
  int32_t predicted = 0;
  const int lag = mode_ == ChannelMode::JointStereo ? PredictSecondChannel(frame, maxRecords, predicted) : kNoLag;
  const bool close =
      lag != kNoLag && tuning::kPredictionMargin * std::abs(own - predicted) <= std::min(own, predicted);
  const bool refineOwn = lag == kNoLag || close || own <= predicted;
  const bool refinePredicted = lag != kNoLag && (close || predicted < own);
  if (refineOwn) own = own_.Refine(stages_);
  if (refinePredicted) predicted = predicted_.Refine(stages_);
  CutSearch& chosen = refinePredicted && (!refineOwn || predicted < own) ? predicted_ : own_;
  if (polish_) chosen.Polish(stages_);
  chosen.Plan(&chosen == &predicted_ ? lag : kNoLag, plan);
}

}  // namespace zevo
