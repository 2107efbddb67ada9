// The search for a record's TK whose reconstruction puts a sample at (or
// within an ulp or two of) a rounding boundary, k + 1/2, where a deviant
// reconstruction rounds it the other way.
//
// Random search would need about 10^8 transforms per find: a reconstructed
// value in the 16-bit range has ulps of 2^-38, and a deviation moves it by
// one or two of them. So the TK is a small base (random values, some at
// positions the caller names) plus two "tuner" coefficients t1, t2 at
// random positions. Reconstruction is linear up to rounding errors of a few
// ulps, so sample i is x0[i] + t1 b1[i] + t2 b2[i] with x0 and b1, b2 the
// reconstructions of the base and of the tuners alone. Bucketing the
// fractions of x0[i] + t1 b1[i] over every t1 and looking each t2 up in
// them finds the pairs that the model puts within 2^-35 of a half among
// some 10^9 to 10^10 pairs, in time linear in the reach of t1 and t2; each
// such pair is then reconstructed exactly and by the deviants.
//
// A deviation confined to the first DCT-IV of the inverse transform (a
// table entry of its length) touches only the odd coefficients' part d of
// y = s + d. With the base on odd coefficients and the tuners on even
// ones, d and the deviant d' stay those of the base whatever the tuners:
// the search then aims only at samples where they differ.
#pragma once

#include <cstdint>
#include <vector>

#include "boundary/plain_reconstruction.h"

namespace zevo::test {

struct BoundarySpace {
  int logm = 12;
  std::vector<int> basePositions;  // nonzero in the base, besides a few random ones
  bool oddBase = false;            // the base on odd coefficients, the tuners on even ones
};

// A TK of 2^logm coefficients whose reconstruction each of the deviants
// rounds differently from the exact one at some sample (the first deviant
// steers the search). Every reconstructed value stays below 24000 in
// magnitude. The same arguments give the same TK on every machine (no
// library randomness, doubles only). Fails the program when none is found.
std::vector<int32_t> FindBoundaryTK(const BoundarySpace& space, const std::vector<PlainReconstruction*>& deviants,
                                    uint32_t seed);

}  // namespace zevo::test
