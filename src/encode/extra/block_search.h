// The smallest record for one sub-block: a zero or a constant record when
// the samples allow, else a transform record whose coefficients, band codes
// and residual model are searched for the fewest bytes (rate moves at a few
// prices of the residual, the shortest codes, the cheaper residual model,
// then band by band against the exact size).
#pragma once

#include <cstdint>
#include <vector>

#include "encode/extra/band_search.h"
#include "encode/extra/moved_rounding.h"
#include "encode/extra/residual_gradient.h"
#include "format/format.h"
#include "transform/dct.h"

namespace zevo {

struct BlockRecord {
  RecordKind kind = kZeroRecord;
  int logm = 0;
  int16_t value = 0;     // of a constant record
  bool adaptive = true;  // residual model of a transform record
  int largest = 0;       // residual magnitude; above 31 when nothing fitted
  int32_t bytes = 0;     // the record's size (without a lag byte)
  bool refined = false;  // searched, or a zero or constant record
  bool polished = false;  // by PolishBlock
  // Of a transform record that QuickBlock made: bytes is an estimate, TK
  // and CB hold plain rounding and the residual is not computed yet.
  bool estimated = false;
  // Of a record not searched yet, when EstimateSearch ran: the estimated
  // size after the search's rate moves.
  int32_t searchEstimate = 0;
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  std::vector<int16_t> residual;
  // Of a transform record coded exactly: TK's reconstruction before
  // rounding, which the polish starts from.
  std::vector<double> reconstruction;
  // The transform of the samples (of a transform record), which QuickBlock
  // computes and the searches after it start from, and the residual
  // variance that plain rounding of them gives, which prices their search.
  std::vector<double> coefficients;
  double plainVariance = 0;
};

// Working storage of one coder, kept from block to block.
struct BlockSearchScratch {
  std::vector<double> quotients, rebuilt;
  MovedRounding moved;  // the polished record's reconstruction
  bool movedSinceExact = false;  // moved holds sums of moves, not a transform
  BlockRecord beforePolish;
  BlockRecord runnerUp;  // the polish's second start
  std::vector<int32_t> TK;
  std::vector<int8_t> CB;
  std::vector<int16_t> residual;
  std::vector<int8_t> savedCodes;  // of the bands a trial changes
  std::vector<int32_t> lastTK;  // the block TryPrices priced last
  std::vector<int8_t> lastCB;
  BandSearchScratch bands;
  StepRankScratch steps;
  DctWorkspace dct;
};

// The record of 2^logm samples with plain rounding and the default
// encoder's band codes, its size estimated rather than coded (RefineBlock
// codes it, as its first trial): quick to find. forceTransform
// codes zero and constant blocks as transform records too (a predicted
// frame needs one to carry its lag).
void QuickBlock(const int16_t* samples, int logm, bool forceTransform, BlockRecord& record,
                BlockSearchScratch& scratch);
// Searches the same samples for a smaller transform record (rate moves,
// the shortest codes) and keeps it in record when it is one.
void RefineBlock(const int16_t* samples, BlockRecord& record, BlockSearchScratch& scratch);
// What RefineBlock is likely to make of a record that QuickBlock made,
// without coding anything: the rate moves at the middle price, and the size
// of the record they give estimated as QuickBlock estimates its own.
void EstimateSearch(BlockRecord& record, BlockSearchScratch& scratch);
// Then, for a record that a frame keeps: more prices, and corrections of
// the rate moves where the price misjudged them against the exact size (a
// band of small values zeroed; single coefficient steps), keeping each
// change that shrinks it; from the two smallest prices' records when they
// are close.
void PolishBlock(const int16_t* samples, BlockRecord& record, BlockSearchScratch& scratch);

}  // namespace zevo
