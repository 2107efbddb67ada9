// The constant tables of src/ whose values need more than double
// arithmetic: sines, cosines and logarithms rounded correctly to double,
// which MPFR works out. generate_tables writes the files; tests/tables
// regenerates them and requires the committed ones to be the same.
#pragma once

#include <string>
#include <vector>

namespace zevo::tables {

// The double nearest to the exact function of the exact double x (MPFR).
double RoundedSin(double x);
double RoundedCos(double x);
double RoundedLog(double x);

// floor(ln(s) / ln(2)) with both logarithms rounded correctly and the
// division in double: the Rice parameter's definition.
int FloorLog2OfRoundedLogarithms(double s);

// Entry k, 1 <= k <= 1024: the least double s whose quotient above is at
// least k, which lies in (2^(k - 1), 2^k] (or throws); entry 0 is 1.
std::vector<double> Log2Thresholds();

// The angle of the sine and cosine tables' entry m: (m / 16384) * pi in double.
double WaveAngle(int m);

struct GeneratedFile {
  const char* path;  // from the project's folder
  std::string (*source)();
};

std::string SinCosValuesSource();
std::string Log2ThresholdsSource();

inline const GeneratedFile kGeneratedFiles[] = {
    {"src/transform/sin_cos_values.h", SinCosValuesSource},
    {"src/encode/log2_thresholds.h", Log2ThresholdsSource},
};

}  // namespace zevo::tables
