/*
 * Turns each price into values and codes, has those not just seen coded exactly, and keeps the
 * smallest in the caller's record. The record's bytes are the size to beat, so they must be exact
 * beforehand; a tie keeps the earlier record.
 */
#include "encode/extra/price_search.h"

#include <algorithm>

#include "encode/extra/estimate_stage.h"
#include "format/format.h"

namespace zevo {

bool PriceSearch::Holds(const std::vector<int32_t>& TK, const std::vector<int8_t>& CB, int n) const {
  // The lengths are compared too, so vectors of another block length never match.
  return std::equal(TK.begin(), TK.end(), TK_.begin(), TK_.begin() + n) &&
         std::equal(CB.begin(), CB.end(), CB_.begin(), CB_.begin() + n / kBandSize);
}

void PriceSearch::Run(const int16_t* samples, std::span<const double> scales, BlockRecord& record,
                      BlockRecord* runnerUp) {
  if (runnerUp != nullptr) runnerUp->bytes = INT32_MAX;
  const int logm = record.logm;
  const int n = 1 << logm;
  TK_.resize(n);
  CB_.resize(n / kBandSize);
  const double base = BasePrice(record.plainVariance);
  PrepareBandSearch(record.quotients.data(), logm, bands_);
  for (size_t i = 0; i < scales.size(); ++i) {
    // The last values outlive a Run, hence the test of i below: at the first price they are
    // another search's.
    const int32_t bits = SearchBandCodes(logm, base * scales[i], TK_.data(), CB_.data(), bands_);
    // A price that gives the block the last price gave it, or the values
    // the record holds, gives the same bytes, which are not kept (the loop
    // keeps fewer only).
    if (i > 0 && Holds(lastTK_, lastCB_, n)) continue;
    if (!Holds(record.TK, record.CB, n)) {
      const ExactTrial::Result trial = trial_.Evaluate(samples, TK_.data(), logm, bits);
      if (trial.bytes < record.bytes) {
        // Saved before Keep overwrites it: from 100 bytes, trials of 90 and 95 leave 90 here and a
        // runner-up of 100, then 95.
        if (runnerUp != nullptr) *runnerUp = record;
        trial_.Keep(trial, TK_.data(), CB_.data(), logm, record);
      } else if (runnerUp != nullptr && trial.bytes < runnerUp->bytes) {
        *runnerUp = record;
        trial_.Keep(trial, TK_.data(), CB_.data(), logm, *runnerUp);
      }
    }
    lastTK_.assign(TK_.begin(), TK_.begin() + n);
    lastCB_.assign(CB_.begin(), CB_.begin() + n / kBandSize);
  }
}

}  // namespace zevo
