// Quantisation of a block's DCT coefficients, the choice of a band code per
// 32 coefficients, and the exact bit count of the CB and TK sections.
#pragma once

#include <cstdint>

#include "common/cpu.h"
#include "format/format.h"
#include "transform/dct.h"

namespace zevo {

// Transforms block (2^logm doubles, in place), fills TK (2^logm) and CB
// (2^logm / 32) and returns the bits of the CB and TK sections plus 32.
int32_t QuantiseBlock(double* block, int32_t* TK, int logm, int8_t* CB, DctWorkspace& workspace);

// TK[i] = RoundHalfAway(coefficients[i] / step) for i < n.
void Quantise(const double* coefficients, int n, double step, int32_t* TK);
// quotients[i] = coefficients[i] / step for i < n, as Quantise divides
// before it rounds.
void DivideByStep(const double* coefficients, int n, double step, double* quotients);

// Chooses the code for count values, stores it in code, returns its length.
int32_t ChooseBandCode(const int32_t* values, int count, int8_t* code);
// The same for each of the bands of 32 values of TK, into CB; returns the
// sum of the lengths.
int32_t ChooseBandCodes(const int32_t* TK, int bands, int8_t* CB);

// The copies of Quantise, DivideByStep and ChooseBandCodes for each
// processor level (common/cpu.h), which the calls choose among; tests run
// each.
using QuantiseFunction = decltype(&Quantise);
using DivideByStepFunction = decltype(&DivideByStep);
using ChooseBandCodesFunction = decltype(&ChooseBandCodes);
const CpuCopies<QuantiseFunction>& QuantiseCopies();
const CpuCopies<DivideByStepFunction>& DivideByStepCopies();
const CpuCopies<ChooseBandCodesFunction>& ChooseBandCodesCopies();

int32_t RiceCodeLength(const int32_t* values, int count, int k);
int32_t NegatedRiceCodeLength(const int32_t* values, int count, int k);
int32_t TernaryCodeLength(const int32_t* values, int count);
int32_t TernaryPairCodeLength(const int32_t* values, int count);

}  // namespace zevo
