// The inverse transform's doubles are part of the stream format: a decoder
// built elsewhere must reproduce them bit for bit. These digests pin them,
// so any change of operation order or of a table entry shows up here.
// Where they come from: this code's own output when they were added (commit
// 18d5e37, x86-64, GCC 12 -O2), a version that wrote and extracted every
// conformance vector exactly (the vectors were made by an independent
// implementation of the format); tests/portability/run.sh compares the same
// doubles across the verified compilers and CPUs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "format/numeric.h"
#include "transform/dct.h"

namespace zevo {
namespace {

// FNV-1a over the bytes of the doubles.
uint64_t Digest(const std::vector<double>& v, uint64_t hash) {
  for (double x : v) {
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
  }
  return hash;
}

// Integer input, the same on every platform (mt19937 is fully specified).
std::vector<double> Integers(size_t n, uint32_t seed, int range) {
  std::mt19937 random(seed);
  std::vector<double> v(n);
  for (double& x : v) x = static_cast<int>(random() % (2 * range + 1)) - range;
  return v;
}

TEST(TransformFormat, OutputBitsArePinned) {
  DctWorkspace workspace;
  uint64_t forward = 0xcbf29ce484222325u, inverse = forward;
  for (int logm = 0; logm <= kMaxTransformLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    std::vector<double> samples = Integers(n, 1000 + logm, 32768);
    FDCT(samples.data(), logm, workspace);
    forward = Digest(samples, forward);

    // dequantised coefficients, as the drivers form them
    std::vector<double> coefficients = Integers(n, 2000 + logm, 40);
    for (double& c : coefficients) c *= QuantisationStep(logm);
    FIDCT(coefficients.data(), logm, workspace);
    inverse = Digest(coefficients, inverse);
  }
  EXPECT_EQ(forward, 10333792277277511278u);
  EXPECT_EQ(inverse, 11731942328024022844u);
}

}  // namespace
}  // namespace zevo
