// Every tuning constant of -e, with the reason for its value. Each trades
// bytes against time; the measurements behind the values are in the
// history of this file. Changing one changes -e's streams (but for
// kMostDirectMoves, which changes only the time), never their validity.
#pragma once

#include <cstdint>

namespace zevo::tuning {

// -- Frame length (frame_length_trial.cpp) --
// The length -e starts from: long frames cost the least side information.
inline constexpr int kLongFrame = 4096;
// The other length the trial codes: its sub-blocks can be four times shorter.
inline constexpr int kShortFrame = 2048;
// Stretches coded at both lengths: enough to see the music's character, few enough to cost a small part of the run.
inline constexpr int kTrialStretches = 12;
// Samples per stretch and channel: two long frames, four short ones.
inline constexpr int kTrialSamples = 8192;
// Samples per channel the stretches are spread over and read ahead: about six seconds at 44.1 kHz, little memory.
inline constexpr int64_t kTrialWindow = 1 << 18;
// Stretches start on multiples of this: the frame grid of both lengths.
inline constexpr int64_t kTrialAlignment = 4096;

// -- Joint stereo (extra_search.cpp) --
// Lags whose difference is searched (least error energy, least energy of the error's slope): more save little for their time.
inline constexpr int kLagTrials = 2;
// Channel 2 as itself or predicted: the estimated cuts choose when one is smaller by more than 1/this; closer ones are both searched.
inline constexpr int kPredictionMargin = 20;

// -- Estimate (estimate_stage.cpp) --
// Bits the range byte and the adaptive model's learning add to a residual's Gaussian entropy (measured on real records).
inline constexpr int kEstimateOverheadBits = 14;

// -- Refine (refine_stage.cpp, price_search.cpp) --
// Residual bits per squared quotient error, in units of 8 / (ln 2 x plain rounding's residual variance); the moves raise the
// variance, so the best price lies below 1. The best of these is kept.
inline constexpr double kPriceScales[] = {0.4, 0.55, 0.75};
// The estimate stage prices its rate moves at one of them, the middle one: it stands for the refine stage's best.
inline constexpr double kEstimatePriceScale = kPriceScales[1];

// -- Polish (polish_stage.cpp) --
// Further prices for the records a frame keeps: a record's size over the price has several minima (a low price zeroes whole
// bands), so prices far from the refine stage's find smaller records; each costs a search and an inverse transform.
inline constexpr double kPolishPriceScales[] = {0.15, 0.2, 0.3, 1.0};
// The prices' runner-up is polished too when within 1/this of the smallest: from two starts the polish ends further apart.
inline constexpr int32_t kRunnerUpMargin = 200;

// -- Steps (steps_stage.cpp) --
// A band is tried as all zero when plain rounding leaves it within +-this: wider bands seldom gain for their trials.
inline constexpr int kZeroTrialLimit = 1;
// Steps tried per ranking of the coefficients: steps that trim the same tail compete, so a pass ranks anew.
inline constexpr int kStepsPerPass = 12;
// Rankings at most (each costs a forward transform): deeper searches save less for their time.
inline constexpr int kStepPasses = 10;
// A trial moving at most this many coefficients is priced from their basis functions first: more cost more than an inverse
// transform. (Time only.)
inline constexpr int kMostDirectMoves = 8;

}  // namespace zevo::tuning
