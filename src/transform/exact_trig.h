// Sines and cosines rounded correctly to double (double-double series, MPFR
// when those cannot decide). The C library's sin and
// cos may differ in the last bit between CPUs (it picks a code path at run
// time), and every table entry must be the same on every machine, because
// the decoder repeats the encoder's inverse transform bit for bit.
#pragma once

namespace zevo {

struct SinCos {
  double sin;
  double cos;
};

// sin x and cos x of the exact double x, each rounded to nearest.
SinCos ExactSinCos(double x);

}  // namespace zevo
