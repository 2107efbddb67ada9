// The constant tables of src/ whose values need more than double
// arithmetic: sines, cosines and logarithms rounded correctly to double,
// which MPFR works out. generate_tables writes the files; tests/tables
// regenerates them and requires the committed ones to be the same.
#pragma once

#include <string>
#include <vector>

namespace zevo::tables {

// floor(ln(s) / ln(2)) with both logarithms rounded correctly to double and
// the division in double: the Rice parameter's definition.
int FloorLog2OfRoundedLogarithms(double s);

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
