#include "encode/extra/coefficient_delta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "encode/residual_fit.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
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
    std::vector<double> rebuilt(n);
    ReconstructBlock(TK.data(), logm, rebuilt.data(), workspace);
    CoefficientDelta delta(logm);
    delta.Add(0, 3);
    delta.Add(n / 2 + 5, -2);
    delta.Add(n - 1, 1);
    std::vector<uint32_t> positions(n);
    for (int t = 0; t < n; ++t) positions[t] = static_cast<uint32_t>(t);
    std::vector<double> change(n);
    delta.Sum(positions.data(), n, change.data());
    for (int t = 0; t < n; ++t) {
      ASSERT_NEAR(change[t], rebuilt[t], 1e-9) << "logm " << logm << " t " << t;
      ASSERT_LE(std::abs(change[t]), delta.Bound());
    }
  }
}

}  // namespace
}  // namespace zevo
