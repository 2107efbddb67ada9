// Steps that take the residual's largest magnitude out of the record. When a
// single residual holds it, pulling that one sample a step inward shrinks
// the residual's alphabet (or, under the fixed model, its total), which
// saves several bits at once; but it usually lies further from a rounding
// boundary than one coefficient step reaches, so no single step gains and
// the ranking of single steps (residual_gradient.h) cannot find it. This
// picks a few steps that push that sample together, the cheapest per push
// first: each toward whichever side moves the sample inward, priced at the
// coefficient bits it costs and the residual bits its squared quotient
// error is estimated to cost. The caller confirms against the exact size.
// IEEE basic operations and correctly rounded cosines only, so the choice is
// the same on every machine.
#pragma once

#include "analysis/residual_gradient.h"

namespace zevo {

// The most steps one proposal holds (a CoefficientDelta's moves).
constexpr int kMostTailSteps = 8;

// Fills steps (ascending index, at most kMostTailSteps) with steps whose
// sum moves the record's one residual of the largest magnitude a step
// inward, when their estimated cost is below what that saves; returns
// their number, 0 when there is no such residual or no such set.
int TailSteps(const RecordState& record, StepRankScratch& scratch, DctWorkspace& dct, CoefficientStep* steps);

}  // namespace zevo
