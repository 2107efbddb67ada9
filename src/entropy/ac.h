// Adaptive multi-symbol arithmetic coder: 16-bit code values, bit-plus-follow
// underflow handling and a cumulative-frequency model, symbols from 0.
// Encoder and decoder perform the same integer operations in the same order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/byte_io.h"
#include "common/cpu.h"
#include "entropy/count_groups.h"

namespace zevo {

constexpr int32_t kMaxFrequency = 16383;

class SymbolModel {
 public:
  // n symbols; initial counts, or every count 1 when initial is null.
  // The tables are reused from call to call (no allocation once grown).
  void StartModel(int n, const int16_t* initial, bool adaptive);
  // Frequency and cumulative tables; cumFrequency[0] is the total and
  // cumFrequency[n] is 0 (symbol 0 lies at the top of the scale).
  const std::vector<int16_t>& Frequency() const { return frequency_; }
  std::span<const int16_t> CumFrequency() const { return {cum_.Data(), static_cast<size_t>(symbolCount_) + 1}; }

 private:
  friend struct CoderLoops;

  int symbolCount_ = 0;
  bool adaptive_ = false;
  std::vector<int16_t> frequency_;
  CountGroups cum_;  // cumFrequency, zeros after entry n up to whole groups
};

// The inner loops have a copy for each of these levels (common/cpu.h), all
// giving the same bytes, symbols and bit counts; a coder runs the copies of
// the level in use unless UseCpuLevel says otherwise (tests compare them).
inline constexpr CpuLevel kCoderLevels[] = {CpuLevel::kPortable, CpuLevel::kAvx2};

class ArithmeticEncoder {
 public:
  // With no sink the encoder writes nothing and only counts bits.
  void StartEncoding(ByteSink* sink);
  void EncodeSymbol(SymbolModel& model, int s);
  // The symbols values[i] + bias in a row, the coder's state kept in
  // registers throughout.
  void EncodeSymbols(SymbolModel& model, int count, const int16_t* values, int bias);
  void DoneEncoding();
  // Every bit output, plus 8 when termination wrote the extra 0x00 byte.
  int32_t EncodedBitCount() const { return out_.bitCount; }
  void UseCpuLevel(CpuLevel level) { level_ = level; }

 private:
  friend struct CoderLoops;
  // The output side: bits gathered in a word, the first in bit 0, as the
  // bytes carry them.
  struct BitOutput {
    ByteSink* sink = nullptr;
    uint64_t pending = 0;      // the low pendingCount bits are not yet written
    int pendingCount = 0;      // below 8 between runs
    int32_t bitsToFollow = 0;  // opposite bits owed after the next bit
    int32_t bitCount = 0;
  };

  uint32_t low_ = 0;
  uint32_t high_ = 0xFFFF;
  BitOutput out_;
  CpuLevel level_ = CpuLevelInUse();
};

class LookupModel;

// Symbols that a decoder may take in several goes (DecodeInTurns): the
// first `decoded` of count are in values.
struct SymbolRun {
  // The model: a fixed one's lookup form, or an adaptive model (updated as
  // the symbols are decoded).
  const LookupModel* lookup = nullptr;
  SymbolModel* adaptive = nullptr;
  int16_t* values = nullptr;  // symbol - bias
  int count = 0;
  int bias = 0;
  int decoded = 0;
  // The next symbol met input that no valid section holds: the decoder
  // stands where DecodeSymbols raises its error (RaiseBadInput).
  bool badInput = false;

  bool Complete() const { return decoded == count; }
};

class ArithmeticDecoder {
 public:
  // Reads the first 16 code bits at once.
  void StartDecoding(ByteSource& source);
  int DecodeSymbol(SymbolModel& model);
  // count symbols in a row, the coder's state kept in registers
  // throughout; values[i] = symbol - bias.
  void DecodeSymbols(SymbolModel& model, int count, int16_t* values, int bias);
  // The same for a fixed model, most symbols found in its table.
  void DecodeSymbols(const LookupModel& model, int count, int16_t* values, int bias);
  // Two decoders, each on its own input, decode their runs in turns, a
  // symbol of each at a time: every symbol waits for the one before it, and
  // each decoder's steps fill the other's waits. They stop as soon as
  // either run is complete or meets bad input; the other is left mid-run,
  // to go on with another partner or alone (DecodeRest). Each decoder
  // takes the same bits and gives the same symbols as DecodeSymbols. The
  // loop is the copy of a's level (UseCpuLevel).
  static void DecodeInTurns(ArithmeticDecoder& a, SymbolRun& runA, ArithmeticDecoder& b, SymbolRun& runB);
  // The rest of a run alone, as DecodeSymbols (which raises bad input).
  void DecodeRest(SymbolRun& run);
  // The error DecodeSymbols raises for bad input.
  [[noreturn]] static void RaiseBadInput();
  // Every bit taken, the 16 of StartDecoding included.
  int32_t DecodedBitCount() const { return in_.BitCount(); }
  // Bytes past the end of the input whose bits were taken (each supplied
  // eight 1-bits).
  int GarbageBytes() const;
  // Bytes taken from the source so far: the decoder reads up to eight bytes
  // beyond the bits it has used.
  int32_t BytesTaken() const { return in_.bytesTaken; }
  // Moves the input position by offset bytes from the current position.
  void SkipInput(int32_t offset);
  void UseCpuLevel(CpuLevel level) { level_ = level; }

 private:
  friend struct CoderLoops;
  // The input side: bytes taken from the source into a word, their first
  // bit (bit 0) at the top; past the end of the input every bit is 1.
  struct BitInput {
    ByteSource* source = nullptr;
    uint64_t bits = 0;       // unused bits from the top
    int available = 0;       // 0 to 64
    bool metTheEnd = false;
    int32_t bytesTaken = 0;  // from the source
    int32_t bitsLoaded = 0;  // into bits, the 1-bits past the end included
    // Fewer available bits mean more bits used than a valid section can
    // have; none until the end of the input is met.
    int32_t availableFloor = INT32_MIN;

    void Refill();  // to at least 57 available bits
    int32_t BitCount() const { return bitsLoaded - available; }
  };

  BitInput in_;
  uint32_t low_ = 0;
  uint32_t high_ = 0xFFFF;
  uint32_t offset_ = 0;  // value - low
  CpuLevel level_ = CpuLevelInUse();
};

}  // namespace zevo
