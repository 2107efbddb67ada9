// Adaptive multi-symbol arithmetic coder: 16-bit code values, bit-plus-follow
// underflow handling and a cumulative-frequency model, symbols from 0.
// Encoder and decoder perform the same integer operations in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"

namespace zevo {

constexpr int32_t kMaxFrequency = 16383;

class SymbolModel {
 public:
  // n symbols; initial counts, or every count 1 when initial is null.
  // The tables are reused from call to call (no allocation once grown).
  void StartModel(int n, const int16_t* initial, bool adaptive);
  int SymbolCount() const { return symbolCount_; }
  // Frequency and cumulative tables; cumFrequency[0] is the total and
  // cumFrequency[n] is 0 (symbol 0 lies at the top of the scale).
  const std::vector<int16_t>& Frequency() const { return frequency_; }
  const std::vector<int16_t>& CumFrequency() const { return cumFrequency_; }
  bool Adaptive() const { return adaptive_; }
  void Update(int s);

 private:
  int symbolCount_ = 0;
  bool adaptive_ = false;
  std::vector<int16_t> frequency_;
  std::vector<int16_t> cumFrequency_;
};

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

 private:
  // The output side: bits into bytes, the first bit of a byte in bit 0.
  struct BitOutput {
    ByteSink* sink = nullptr;
    int32_t bitsToFollow = 0;  // opposite bits owed after the next bit
    uint32_t buffer = 0;
    int bitsToGo = 8;
    int32_t bitCount = 0;

    void OutputBit(uint32_t bit) {
      buffer = (buffer >> 1) | (bit << 7);
      ++bitCount;
      if (--bitsToGo == 0) {
        if (sink != nullptr) sink->WriteByte(static_cast<uint8_t>(buffer));
        bitsToGo = 8;
      }
    }
    void BitPlusFollow(uint32_t bit) {
      OutputBit(bit);
      for (; bitsToFollow > 0; --bitsToFollow) OutputBit(1 - bit);
    }
  };

  int32_t low_ = 0;
  int32_t high_ = 0xFFFF;
  BitOutput out_;
};

class ArithmeticDecoder {
 public:
  // Reads the first 16 code bits at once.
  void StartDecoding(ByteSource& source);
  int DecodeSymbol(SymbolModel& model);
  // count symbols in a row, the coder's state kept in registers
  // throughout; values[i] = symbol - bias.
  void DecodeSymbols(SymbolModel& model, int count, int16_t* values, int bias);
  // Every bit taken, the 16 of StartDecoding included.
  int32_t DecodedBitCount() const { return bitCount_; }
  // Byte reads that met the end of the input (each supplied eight 1-bits).
  int GarbageBytes() const { return garbageBits_; }
  // Moves the input position by offset bytes from the current position.
  void SkipInput(int32_t offset);

 private:
  int InputBit();

  ByteSource* source_ = nullptr;
  int32_t value_ = 0;
  int32_t low_ = 0;
  int32_t high_ = 0xFFFF;
  int16_t buffer_ = 0;
  int bitsToGo_ = 0;
  int garbageBits_ = 0;
  int32_t bitCount_ = 0;
};

}  // namespace zevo
