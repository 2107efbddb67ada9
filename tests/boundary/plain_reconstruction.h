// The reconstruction of a transform record written plainly from
// docs/format.md ("Reconstruction", "The transform"): recursive, on fresh
// vectors, no tables beyond a memo of the sines and cosines. Deviations
// that a decoder author might take for harmless (other sines and cosines,
// the plain rotation, other roundings) can be switched on, so that tests can
// show that the boundary vectors catch each of them.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zevo::test {

struct SineCosine {
  double sin;
  double cos;
};

// Where the sines and cosines of the tables come from: correctly rounded by
// default (MPFR at 200 bits, rounded once).
using TrigFunction = std::function<SineCosine(double angle)>;

SineCosine CorrectlyRoundedSinCos(double angle);
// This machine's C library: std::sin and std::cos.
SineCosine LibrarySinCos(double angle);

enum class Rounding {
  kHalfAway,    // RoundHalfAway, the format's
  kHalfToEven,  // ties to even (nearbyint, rint)
  kHalfUp,      // floor(x + 0.5)
};

struct PlainRules {
  TrigFunction trig = CorrectlyRoundedSinCos;
  // r' = r c + i s, i' = i c - r s in place of the three-multiply rotation.
  bool fourMultiplyRotation = false;
  Rounding rounding = Rounding::kHalfAway;
};

class PlainReconstruction {
 public:
  explicit PlainReconstruction(PlainRules rules = {}) : rules_(std::move(rules)) {}

  // x = FIDCT(TK * step) for a record of 2^logm coefficients, before rounding.
  std::vector<double> Unrounded(const std::vector<int32_t>& TK, int logm);
  // The rounding of a reconstructed value to an integer.
  int32_t Round(double x) const;
  // The samples: the low 16 bits of Round(x) minus the residuals.
  std::vector<int16_t> Samples(const std::vector<int32_t>& TK, const std::vector<int16_t>& residuals, int logm);

 private:
  using Vector = std::vector<double>;

  SineCosine Trig(double angle);
  // (r, i) times e^(-i theta), cos and sin of theta given (each already
  // scaled, for the DCT-IV's post-rotation).
  void Rotate(double& r, double& i, double cos, double sin) const;
  void Srfft(double* re, double* im, int K);
  Vector DctIv(const Vector& x);
  Vector InverseCore(const Vector& C);

  PlainRules rules_;
  std::unordered_map<double, SineCosine> memo_;  // by angle
};

}  // namespace zevo::test
