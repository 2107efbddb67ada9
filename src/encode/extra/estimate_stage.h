// The first stage of -e's search of a sub-block: its quick record, then an
// estimate of what the refine stage will make of it, both without coding
// anything. The cut search compares every candidate sub-block by these, so
// that only the records of the cuts worth it are coded.
#pragma once

#include <cstdint>
#include <vector>

#include "common/cpu.h"
#include "encode/extra/band_search.h"
#include "encode/extra/block_record.h"
#include "transform/dct.h"

namespace zevo {

class EstimateStage {
 public:
  // The record of 2^logm samples: a zero or a constant record (Final) when
  // the samples allow and forceTransform is false, else a transform record
  // (Quick): the samples' quotients, plain rounding with the default's band
  // codes, and its size estimated from the quotients' rounding errors (a
  // rounded Gaussian residual of that variance). forceTransform: the
  // record must carry a predicted frame's lag.
  void Quick(const int16_t* samples, int logm, bool forceTransform, BlockRecord& record);
  // Quick -> Estimated: the rate moves at tuning::kEstimatePriceScale, and
  // the size they would give, estimated as Quick estimates its own
  // (searchEstimate). A record of any other stage is left as it is.
  void EstimateSearch(BlockRecord& record);

 private:
  std::vector<double> coefficients_;  // the samples, transformed in place
  std::vector<int32_t> TK_;           // the rate moves' values and codes
  std::vector<int8_t> CB_;
  BandSearchScratch bands_;
  DctWorkspace dct_;
};

// The residual's variance when values[i] stands for quotient i (i < n, n a
// multiple of 4): the quotient errors times step^2 / N = 16 per
// coefficient, spread over the block, plus the rounding of the
// reconstruction.
double ResidualVariance(const double* quotients, const int32_t* values, int n);
// Its copies for each processor level (common/cpu.h), which
// ResidualVariance chooses among; tests run each.
using ResidualVarianceFunction = decltype(&ResidualVariance);
const CpuCopies<ResidualVarianceFunction>& ResidualVarianceCopies();

// The price of one squared quotient error in residual bits, per unit of the
// scales in tuning.h, for a record whose plain rounding leaves a residual
// of that variance: 8 / (ln 2 variance).
double BasePrice(double plainVariance);

}  // namespace zevo
