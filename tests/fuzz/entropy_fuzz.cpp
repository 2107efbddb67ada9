// The band reader, the arithmetic decoder and the whole block payload
// reader on arbitrary bytes. The first byte picks the reader, the next
// ones its parameters; the rest is the coded input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/fatal.h"
#include "entropy/ac.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "entropy/block_payload.h"

namespace {

using namespace zevo;

// Band codes -3..31, and a few parameters beyond them (refused).
void FuzzBands(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int k = static_cast<int>(data[0] % 37) - 4;
  const int count = 2 * (1 + data[1] % 64);  // pairs need an even count
  MemorySource source(std::span<const uint8_t>(data + 2, size - 2));
  BitReader reader(source);
  std::vector<int32_t> values(count);
  // Several bands in a row, as a record holds them.
  for (int band = 0; band < 4; ++band) ReadBandValues(reader, values.data(), k, count);
}

// A model of 1..128 symbols, with unit counts or counts from the input.
void FuzzArithmetic(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int n = 1 + (data[0] & 0x7F);
  const bool adaptive = data[1] & 1;
  const bool counted = data[1] & 2;
  size_t used = 2;
  std::vector<int16_t> initial;
  if (counted) {
    if (size < used + n) return;
    for (int i = 0; i < n; ++i) initial.push_back(static_cast<int16_t>(1 + data[used + i] * 2));
    used += n;
  }
  SymbolModel model;
  model.StartModel(n, counted ? initial.data() : nullptr, adaptive);
  MemorySource source(std::span<const uint8_t>(data + used, size - used));
  ArithmeticDecoder decoder;
  decoder.StartDecoding(source);
  for (int i = 0; i < 4096; ++i) {
    const int s = decoder.DecodeSymbol(model);
    if (s < 0 || s >= n) __builtin_trap();
  }
}

// A record's payload of 2^7..2^12 samples.
void FuzzPayload(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const int logm = 7 + data[0] % 6;
  const size_t n = size_t{1} << logm;
  std::vector<int16_t> residuals(n);
  std::vector<int8_t> CB(n / 32);
  std::vector<int32_t> dCB(n / 32), TK(n);
  MemorySource source(std::span<const uint8_t>(data + 1, size - 1));
  PayloadWorkspace workspace;
  for (int record = 0; record < 2; ++record) {
    ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source, workspace);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  try {
    switch (data[0] % 3) {
      case 0: FuzzBands(data + 1, size - 1); break;
      case 1: FuzzArithmetic(data + 1, size - 1); break;
      default: FuzzPayload(data + 1, size - 1); break;
    }
  } catch (const FatalError&) {
  }
  return 0;
}
