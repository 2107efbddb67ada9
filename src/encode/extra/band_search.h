// Rate-constrained quantisation of a block: each coefficient is rounded to
// the nearest step, or one step toward zero, or to zero, and each band gets
// the code (any the format defines) that minimises
//   bits of the band + lambda * sum (value - quotient)^2,
// jointly with the CB section's cost of the code differences (dynamic
// programming over the bands). lambda prices the residual bits that a
// squared quotient error costs. Decisions use IEEE basic operations only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/cpu.h"

namespace zevo {

// One coefficient's choices: its nearest value a, one step toward zero t,
// zero, and the ternary value s (the sign of a), each priced lambda times
// its squared distance from the quotient (the distances kept to price them
// again at another lambda).
struct CoefficientChoices {
  int32_t a, t, s;
  uint32_t foldA, foldT;
  double distanceA, distanceT, distanceZero, distanceS;
  double priceA, priceT, priceZero, priceS;
};

// Working storage kept from block to block.
struct BandSearchScratch {
  std::vector<CoefficientChoices> choices;
  // Per band, the same at every price: the largest folded nearest value
  // and the Rice parameters worth trying.
  struct Band {
    uint32_t largestFold;
    int firstRice, lastRice;
  };
  std::vector<Band> bands;
  std::vector<int8_t> from;  // per band and code: the best code of the band before
  std::vector<double> prepared;  // the quotients the choices are of
};

// quotients: 2^logm coefficients divided by the quantisation step. Their
// choices, for searches of the block at any number of prices (kept when
// scratch holds those of the same quotients: a block is searched again
// later, and other blocks in between).
void PrepareBandSearch(const double* quotients, int logm, BandSearchScratch& scratch);

// The block of the last PrepareBandSearch at the price lambda. With
// lambda < 0 every value stays at its nearest integer and only the codes
// are searched. Fills TK and CB; returns the bits of the CB and TK sections.
int32_t SearchBandCodes(int logm, double lambda, int32_t* TK, int8_t* CB, BandSearchScratch& scratch);

// Their copies for each processor level (common/cpu.h), which the calls
// choose among; tests run each.
using PrepareBandSearchFunction = decltype(&PrepareBandSearch);
using SearchBandCodesFunction = decltype(&SearchBandCodes);
const CpuCopies<PrepareBandSearchFunction>& PrepareBandSearchCopies();
const CpuCopies<SearchBandCodesFunction>& SearchBandCodesCopies();

// The same for given values (no moves): the shortest codes for TK, whose
// values it writes back unchanged (every value has a code within 128 bits).
int32_t ShortestBandCodes(int32_t* TK, int logm, int8_t* CB, BandSearchScratch& scratch);

}  // namespace zevo
