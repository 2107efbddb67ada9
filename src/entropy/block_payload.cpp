#include "entropy/block_payload.h"

#include <algorithm>
#include <array>
#include <new>

#include "common/fatal.h"
#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "format/format.h"

namespace zevo {

namespace {

// A damaged range byte can announce M up to 63.
constexpr int kMaxSymbols = 2 * kRangeMask + 1;

void StartResidualModel(SymbolModel& model, int M, bool adaptive) {
  if (adaptive) {
    model.StartModel(2 * M + 1, nullptr, true);
    return;
  }
  std::array<int16_t, kMaxSymbols> freq;
  freq.fill(1);
  for (size_t i = 0; i < kFixedModelCentreCounts.size(); ++i) freq[M - 3 + i] = kFixedModelCentreCounts[i];
  model.StartModel(2 * M + 1, freq.data(), false);
}

const LookupModel& FixedResidualModel(int M, PayloadWorkspace& workspace) {
  std::unique_ptr<const LookupModel>& fixed = workspace.fixedModels[M];
  if (!fixed) {
    StartResidualModel(workspace.model, M, false);
    fixed = std::make_unique<const LookupModel>(workspace.model);
  }
  return *fixed;
}

// From the extremes, which vectorise in 16 bits (the magnitudes would need
// 32: that of -32768 is not an int16).
int LargestMagnitude(const int16_t* residuals, int n) {
  int16_t smallest = 0, largest = 0;
  for (int i = 0; i < n; ++i) {
    smallest = std::min(smallest, residuals[i]);
    largest = std::max(largest, residuals[i]);
  }
  return std::max<int>(largest, -static_cast<int>(smallest));
}

// The decoder's interval follows the encoder's step for step: each input bit
// after the first 16 matches one bit the encoder output or owed, and the
// termination outputs two more. So the section holds (bits - 14) / 8 + 1
// bytes, exactly what a counting re-encode of the symbols would measure.
// The decoder took some bytes beyond them (or fewer, when the input ended).
void ReturnToSectionEnd(ArithmeticDecoder& decoder) {
  const int32_t sectionBytes = (decoder.DecodedBitCount() - 14) / 8 + 1;
  decoder.SkipInput(sectionBytes - decoder.BytesTaken());
}

// The record from the type byte on, M being the residuals' largest magnitude.
void WritePayload(int logm, int M, const int16_t* residuals, const int8_t* CB, const int32_t* TK, bool adaptive,
                  int lag, ByteSink& output, PayloadWorkspace& workspace) {
  const int n = 1 << logm;
  const int bands = n / kBandSize;
  output.WriteByte(TypeByte(lag != kNoLag ? kPredictedRecord : kTransformRecord, logm));
  if (lag != kNoLag) output.WriteByte(static_cast<uint8_t>(lag));

  if (M > kMaxResidual) FatalExit("coding error, program terminated");
  if (!adaptive && M < kSmallestFixedModelRange) FatalExit("coding error, program terminated");
  output.WriteByte(static_cast<uint8_t>(M + (adaptive ? kAdaptiveModelFlag : 0)));

  SymbolModel& model = workspace.model;
  StartResidualModel(model, M, adaptive);
  ArithmeticEncoder encoder;
  encoder.StartEncoding(&output);
  encoder.EncodeSymbols(model, n, residuals, M);
  encoder.DoneEncoding();

  std::vector<int32_t>& dCB = workspace.dCB;
  try {
    dCB.resize(bands);
  } catch (const std::bad_alloc&) {
    FatalExit("error in memory allocation for dCB");
  }
  int prev = -1;
  for (int b = bands - 1; b >= 0; --b) {
    dCB[b] = prev - CB[b];
    prev = CB[b];
  }
  BitWriter writer(output);
  WriteBandValues(writer, dCB.data(), 0, bands);
  for (int b = 0; b < bands; ++b) WriteBandValues(writer, TK + kBandSize * b, CB[b], kBandSize);
  writer.Flush();
}

}  // namespace

void WriteBlockPayload(int logm, const int16_t* residuals, const int8_t* CB, const int32_t* TK,
                       int nonzeroCount, int lag, ByteSink& output, PayloadWorkspace& workspace) {
  const int n = 1 << logm;
  const int M = LargestMagnitude(residuals, n);
  const bool adaptive = !(M >= kSmallestFixedModelRange && nonzeroCount > 3 * n / 5);
  WritePayload(logm, M, residuals, CB, TK, adaptive, lag, output, workspace);
}

void WriteBlockPayloadWithModel(int logm, const int16_t* residuals, const int8_t* CB, const int32_t* TK,
                                bool adaptive, int lag, ByteSink& output, PayloadWorkspace& workspace) {
  WritePayload(logm, LargestMagnitude(residuals, 1 << logm), residuals, CB, TK, adaptive, lag, output, workspace);
}

void ReadBlockPayload(int logm, int16_t* residuals, int8_t* CB, int32_t* dCB, int32_t* TK,
                      ByteSource& input, PayloadWorkspace& workspace) {
  ResidualDecoding section;
  BeginBlockPayload(logm, residuals, input, workspace, section);
  FinishBlockPayload(logm, CB, dCB, TK, input, section);
}

void BeginBlockPayload(int logm, int16_t* residuals, ByteSource& input, PayloadWorkspace& workspace,
                       ResidualDecoding& section) {
  const int rangeByte = input.ReadByte();
  if (rangeByte < 0) FatalExit("compressed file is truncated, program terminated");
  const int M = rangeByte & kRangeMask;
  const bool adaptive = (rangeByte & kAdaptiveModelFlag) != 0;
  // The fixed model's centre counts need M - 3 >= 0.
  if (!adaptive && M < kSmallestFixedModelRange) FatalExit("invalid residual range in compressed file, program terminated");

  section.run = SymbolRun{nullptr, nullptr, residuals, 1 << logm, M};
  if (adaptive) {
    StartResidualModel(workspace.model, M, true);
    section.run.adaptive = &workspace.model;
  } else {
    section.run.lookup = &FixedResidualModel(M, workspace);
  }
  section.decoder.StartDecoding(input);
}

void FinishBlockPayload(int logm, int8_t* CB, int32_t* dCB, int32_t* TK, ByteSource& input,
                        ResidualDecoding& section) {
  ArithmeticDecoder& decoder = section.decoder;
  if (section.run.badInput) ArithmeticDecoder::RaiseBadInput();
  decoder.DecodeRest(section.run);
  ReturnToSectionEnd(decoder);

  const int n = 1 << logm;
  const int bands = n / kBandSize;
  BitReader reader(input);
  ReadBandValues(reader, dCB, 0, bands);
  uint32_t prev = static_cast<uint32_t>(-1);
  for (int b = bands - 1; b >= 0; --b) {
    CB[b] = static_cast<int8_t>(prev - static_cast<uint32_t>(dCB[b]));  // 8-bit two's complement
    prev = static_cast<uint32_t>(CB[b]);
  }
  for (int b = 0; b < bands; ++b) ReadBandValues(reader, TK + kBandSize * b, CB[b], kBandSize);
  // The padding bits of the last byte go with the reader, the bytes it read
  // ahead back to the input.
  reader.Reset();
}

}  // namespace zevo
