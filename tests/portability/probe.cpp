// Hashes the bits of every double the encoder and the decoder compute for
// blocks of the given files, at every block length: the transform outputs,
// the quantised coefficients and band codes, and the reconstruction and its
// rounding. Streams show a last-bit difference only when it moves a
// rounding; these hashes show every one. Builds, and the copies of every
// processor level (common/cpu.h), must print the same text.
//   probe FILE...     (raw 16-bit little-endian)
//   probe --cpu-level (prints the level whose copies run: ZEVO_CPU, or the
//                      highest this processor has)
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/cpu.h"
#include "encode/floor_log2.h"
#include "encode/quantise.h"
#include "format/format.h"
#include "format/numeric.h"
#include "format/reconstruction.h"
#include "transform/dct.h"

namespace {

struct Hash {
  uint64_t h = 14695981039346656037ull;  // FNV-1a over 64-bit words
  void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  void Add(double d) {
    uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    Add(v);
  }
};

std::vector<int16_t> Read(const char* path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--cpu-level") == 0) {
    std::printf("%s\n", zevo::CpuLevelName(zevo::CpuLevelInUse()));
    return 0;
  }
  std::vector<std::vector<int16_t>> files;
  for (int i = 1; i < argc; ++i) files.push_back(Read(argv[i]));
  zevo::DctWorkspace workspace;
  constexpr size_t kMaxSamples = 1 << 18;  // per file and length
  for (int logm = 0; logm <= zevo::kMaxLogm; ++logm) {
    const size_t n = size_t{1} << logm;
    Hash forward, roundTrip, quantised, rebuilt;
    uint64_t blocks = 0;
    std::vector<double> v(n), w(n);
    std::vector<int32_t> tk(n);
    std::vector<int16_t> residual(n);
    std::vector<int8_t> cb(n / zevo::kBandSize + 1);
    for (const auto& s : files) {
      for (size_t at = 0; at + n <= s.size() && at < kMaxSamples; at += n, ++blocks) {
        for (size_t i = 0; i < n; ++i) v[i] = s[at + i];
        zevo::FDCT(v.data(), logm, workspace);
        for (double d : v) forward.Add(d);
        w = v;
        zevo::FIDCT(w.data(), logm, workspace);
        for (double d : w) roundTrip.Add(d);
        if (n < static_cast<size_t>(zevo::kBandSize)) continue;
        for (size_t i = 0; i < n; ++i) v[i] = s[at + i];
        quantised.Add(static_cast<uint64_t>(zevo::QuantiseBlock(v.data(), tk.data(), logm, cb.data(), workspace)));
        for (int32_t t : tk) quantised.Add(static_cast<uint64_t>(static_cast<uint32_t>(t)));
        for (size_t b = 0; b < n / zevo::kBandSize; ++b) quantised.Add(static_cast<uint64_t>(static_cast<uint8_t>(cb[b])));
        const double step = zevo::QuantisationStep(logm);
        for (size_t i = 0; i < n; ++i) v[i] = tk[i] * step;
        zevo::FIDCT(v.data(), logm, workspace);
        for (double d : v) rebuilt.Add(d);
        zevo::RoundedMinus(v.data(), &s[at], static_cast<int>(n), residual.data());
        for (int16_t r : residual) rebuilt.Add(static_cast<uint64_t>(static_cast<uint16_t>(r)));
      }
    }
    std::printf("logm %2d  blocks %7llu  fdct %016llx  fidct(fdct) %016llx  quantised %016llx  rebuilt %016llx\n", logm,
                static_cast<unsigned long long>(blocks), static_cast<unsigned long long>(forward.h),
                static_cast<unsigned long long>(roundTrip.h), static_cast<unsigned long long>(quantised.h),
                static_cast<unsigned long long>(rebuilt.h));
  }
  // The band-code parameter decision next to powers of two.
  Hash k0;
  for (int e = 0; e < 16; ++e) {
    double x = static_cast<double>(1 << e);
    for (int step = 0; step < 64; ++step) x = std::nextafter(x, 0.0);
    for (int step = 0; step < 128; ++step, x = std::nextafter(x, 1e9)) k0.Add(static_cast<uint64_t>(zevo::FloorLog2(x)));
  }
  std::printf("floor_log2 %016llx\n", static_cast<unsigned long long>(k0.h));
  return 0;
}
