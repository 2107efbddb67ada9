#include "analysis/coefficient_delta.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/residual_limit.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// The summed basis functions match the decoder's reconstruction of the
// moved coefficients (to rounding), for the lowest, a middle and the highest
// coefficient of every block length.
TEST(CoefficientDelta, MatchesTheInverseTransform) {
  DctWorkspace workspace;
  for (int logm = 7; logm <= 12; ++logm) {
    const int n = 1 << logm;
    std::vector<int32_t> TK(n, 0);
    TK[0] = 3;
    TK[n / 2 + 5] = -2;
    TK[n - 1] = 1;
    std::vector<double> rebuilt(n), delta(n, 0.0);
    ReconstructBlock(TK.data(), logm, rebuilt.data(), workspace);
    AddCoefficientDelta(logm, 0, 3, delta.data());
    AddCoefficientDelta(logm, n / 2 + 5, -2, delta.data());
    AddCoefficientDelta(logm, n - 1, 1, delta.data());
    for (int t = 0; t < n; ++t) ASSERT_NEAR(delta[t], rebuilt[t], 1e-9) << "logm " << logm << " t " << t;
  }
}

}  // namespace
}  // namespace zevo
