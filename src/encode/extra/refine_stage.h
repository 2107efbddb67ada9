// The second stage of -e's search of a sub-block, for the records of the
// cuts worth it: the record coded exactly, then searched at the refine
// prices (tuning::kPriceScales), the smallest kept.
#pragma once

#include <cstdint>

#include "encode/extra/band_search.h"
#include "encode/extra/block_record.h"
#include "encode/extra/exact_trial.h"
#include "encode/extra/price_search.h"

namespace zevo {

class RefineStage {
 public:
  // Quick or Estimated -> Refined, for the samples the record was made of:
  // plain rounding coded exactly (quantised anew with a dither when its
  // residual leaves the limit), then the prices' smallest record when it
  // is smaller. A record of a later stage is left as it is. Never larger
  // than the plain record's exact size.
  void Run(const int16_t* samples, BlockRecord& record);

 private:
  // A block whose residual exceeds the limit at plain rounding: the
  // dithered quantiser, with the shortest codes for its values.
  void Fit(const int16_t* samples, BlockRecord& record);

  ExactTrial trial_;
  PriceSearch prices_;
  BandSearchScratch fitBands_;  // used only when a block needs the dither
};

}  // namespace zevo
