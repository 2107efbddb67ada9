// The table angles at which a C library's sin or cos is known to miss the
// correctly rounded value and thereby changes a table entry: glibc 2.36 on
// x86-64, each by one ulp, on its FMA path, its path without FMA, or both,
// among the angles of the inverse transforms up to 4096 points. The
// boundary vectors hold a record for each, so that a decoder that builds
// its tables with such a library fails them.
#pragma once

#include <array>
#include <vector>

#include "boundary/plain_reconstruction.h"

namespace zevo::test {

struct LibraryTrigError {
  double angle;
  bool sine;      // sin is off, else cos
  int direction;  // the library's value is one ulp above (+1) or below (-1)
  bool withFma, withoutFma;
  // The error changes a table entry of the first DCT-IV of the inverse
  // transform of 2^logm points, on a rotation that the coefficient feed
  // reaches (0: every coefficient does).
  int logm;
  int feed;
};

// Where sin(0x1.02655ffa5cefap-2) is one ulp low, no table entry changes
// (the sums of the triple round it away), so it is not listed.
inline constexpr std::array<LibraryTrigError, 10> kLibraryTrigErrors = {{
    {0x1.64f6a5a8d8508p+0, false, -1, true, true, 10, 909},   // pre-rotation 227 of 512 points
    {0x1.537d04e840e92p+0, false, -1, true, true, 11, 1729},  // pre-rotation 432 of 1024
    {0x1.626932224963ep+0, false, -1, true, true, 11, 1805},  // pre-rotation 451 of 1024
    {0x1.687f6d00b1e6dp+0, false, -1, true, true, 11, 0},     // post-rotation 459 of 1024
    {0x1.534ac0f19860cp-3, true, +1, true, true, 12, 109},    // FFT twiddles 9 (3j) and 27 of 1024
    {0x1.92843d3193e23p-2, true, +1, true, true, 12, 1025},   // pre-rotation 256 of 2048
    {0x1.576a542d6b903p-1, true, +1, true, true, 12, 1749},   // pre-rotation 437 of 2048
    {0x1.c6f11f735a184p-1, false, +1, true, false, 12, 2317}, // pre-rotation 579 of 2048
    {0x1.1b3bf55ca4503p+0, false, -1, false, true, 12, 2885}, // pre-rotation 721 of 2048
    {0x1.4d7fec052caa6p+0, true, -1, true, true, 12, 3397},   // pre-rotation 849 of 2048
}};

// The errors of one of the library's paths: with FMA or without.
std::vector<LibraryTrigError> LibraryErrorsOfPath(bool withFma);

// Correctly rounded sines and cosines except at the angles of errors, where
// the value is moved by one ulp as listed.
TrigFunction WithLibraryErrors(std::vector<LibraryTrigError> errors);

// Every table angle of the inverse transforms up to 2^maxLogm points at
// which this machine's std::sin or std::cos is not correctly rounded.
std::vector<double> LibraryMisses(int maxLogm);

}  // namespace zevo::test
