// floor(ln(s) / ln(2)) for the Rice parameter of a band, the same on every
// machine: the C library's log may differ in its last bit between builds
// and CPUs, which near a power of two moves the quotient across an integer.
#pragma once

namespace zevo {

// s >= 1 and finite. Equals floor(a / b) with a and b the correctly rounded doubles of
// ln(s) and ln(2) and the division in double.
int FloorLog2(double s);

}  // namespace zevo
