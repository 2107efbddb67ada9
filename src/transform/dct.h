// The codec's block transform: a DCT of type II scaled so that
//   FDCT:  X[0] = sum x[n],  X[k] = sqrt(2) * sum x[n] cos(pi k (n + 1/2) / N)
//   FIDCT: its exact inverse (including the factor 1/N),
// computed through half-length DCT-IV kernels on a split-radix FFT.
// The operation order is part of the stream format: the decoder repeats
// the encoder's doubles bit for bit. The tables are constants made from
// correctly rounded sines and cosines; all scratch lives in the caller's
// DctWorkspace, so independent coders can run at the same time.
#pragma once

#include <cstddef>
#include <vector>

namespace zevo {

constexpr int kMaxTransformLogm = 12;

// Scratch of FDCT and FIDCT: the working vector and the real and the
// imaginary parts of the DCT-IV kernel's FFT, in one block. Each part
// starts a few cache lines past a 4 KiB multiple of the others: when a
// load and an earlier store share their offset within 4 KiB, the load
// waits for the store, and the kernel runs at half speed.
class DctWorkspace {
 public:
  double* Work() { return scratch_.data(); }                          // 2^kMaxTransformLogm doubles
  double* Real() { return scratch_.data() + kRealOffset; }            // 2^(kMaxTransformLogm - 1) doubles
  double* Imag() { return scratch_.data() + kImagOffset; }            // 2^(kMaxTransformLogm - 1) doubles

 private:
  static constexpr size_t kHalf = size_t{1} << (kMaxTransformLogm - 1);
  static constexpr size_t kRealOffset = 2 * kHalf + 48;
  static constexpr size_t kImagOffset = kRealOffset + kHalf + 48;
  std::vector<double> scratch_ = std::vector<double>(kImagOffset + kHalf);
};

// In place, N = 2^logm doubles, logm 0..12 (else the bounds message).
void FDCT(double* v, int logm, DctWorkspace& workspace);
void FIDCT(double* v, int logm, DctWorkspace& workspace);

// The building blocks, exposed for tests and benchmarks.
// Unscaled forward DFT in place, output in bit-reversed order.
void SRFFT(double* re, double* im, int logm);
void BitReversePermute(double* v, int logm);
// SRFFT then BitReversePermute of both arrays: natural order.
void ComplexFft(double* re, double* im, int logm);
// DCT-IV of N = 2^logm doubles with the scale sqrt(N) folded into its table:
// X[k] = sqrt(2) * sum x[n] cos(pi/N (n + 1/2)(k + 1/2)). re and im are
// scratch of N/2 doubles each, apart from v.
void FDCTIV2(double* v, int logm, double* re, double* im);
// The same between strided vectors, x[n] = in[n * inStride] and X[k] into
// out[k * outStride], logm unchecked. All of in is read before out
// is written, so they may overlap.
void StridedDctIv(const double* in, size_t inStride, double* out, size_t outStride, int logm, double* re,
                  double* im);

}  // namespace zevo
