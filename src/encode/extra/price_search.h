// The rate-constrained search of a transform record at a few prices of the
// residual (band_search.h): each price's values and codes coded exactly,
// the smallest record kept. The refine and the polish stage each run one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encode/extra/band_search.h"
#include "encode/extra/block_record.h"
#include "encode/extra/exact_trial.h"

namespace zevo {

class PriceSearch {
 public:
  // record: a transform record coded exactly (its bytes exact). Searches
  // its quotients at each price (the scales times BasePrice) and keeps the
  // smallest record there when it is smaller than the one record holds.
  // With runnerUp: the next smallest record of them all, the one record
  // held included, goes there (its bytes INT32_MAX when there is none).
  // The stage of either is left to the caller.
  void Run(const int16_t* samples, std::span<const double> scales, BlockRecord& record,
           BlockRecord* runnerUp = nullptr);

 private:
  // Whether TK_ and CB_ hold the n values TK and CB.
  bool Holds(const std::vector<int32_t>& TK, const std::vector<int8_t>& CB, int n) const;

  std::vector<int32_t> TK_, lastTK_;  // a price's values, and the last price's
  std::vector<int8_t> CB_, lastCB_;
  BandSearchScratch bands_;
  ExactTrial trial_;
};

}  // namespace zevo
