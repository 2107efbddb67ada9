#include "entropy/ac.h"

#include <new>

#include "common/fatal.h"

namespace zevo {

namespace {

constexpr int32_t kTopValue = 0xFFFF;
constexpr int32_t kFirstQuarter = 0x4000;
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kThirdQuarter = 0xC000;

// Source name and line numbers of the coder's messages are part of the
// program's output and stay fixed whatever this file looks like.
constexpr const char* kCoderFile = "ac.cpp";
constexpr int kLineBadInput = 77;
constexpr int kLineFrequencyAllocation = 204;
constexpr int kLineCumulativeAllocation = 206;
constexpr int kLineMaxFrequency = 216;
constexpr int kLineEncodeRange = 266;
constexpr int kLineDecodeRange = 308;

// More end-of-input reads than this cannot belong to a valid section.
constexpr int kMaxGarbageBytes = 14;

// The symbol s with cum[s + 1] <= target < cum[s], unique because every count
// is at least 1, for target = (scaled - 1) / range. For an integer c,
// c > target exactly when c * range >= scaled, so the search needs no
// division (all products stay below 2^30). It starts in the middle, where
// the residual models peak, so it takes about as many steps as the residual
// is large.
int FindSymbol(const int16_t* cum, int n, int32_t scaled, int32_t range) {
  const auto above = [&](int i) { return cum[i] * range >= scaled; };  // cum[i] > target
  int s = n / 2;
  if (above(s + 1)) {
    do ++s;
    while (s + 1 < n && above(s + 1));
  } else {
    while (s > 0 && !above(s)) --s;
  }
  return s;
}

}  // namespace

void SymbolModel::StartModel(int n, const int16_t* initial, bool adaptive) {
  symbolCount_ = n;
  adaptive_ = adaptive;
  try {
    frequency_.resize(n);
  } catch (const std::bad_alloc&) {
    CoderError(kCoderFile, kLineFrequencyAllocation, "arithmetic coder model allocation failure");
  }
  try {
    cumFrequency_.resize(n + 1);
  } catch (const std::bad_alloc&) {
    CoderError(kCoderFile, kLineCumulativeAllocation, "arithmetic coder model allocation failure");
  }
  cumFrequency_[n] = 0;
  if (initial == nullptr) {
    for (int i = 0; i < n; ++i) {
      frequency_[i] = 1;
      cumFrequency_[i] = static_cast<int16_t>(n - i);
    }
    return;
  }
  int32_t cum = 0;  // 32 bits, so that an excessive total is seen, not wrapped
  for (int i = n - 1; i >= 0; --i) {
    frequency_[i] = initial[i];
    cum += initial[i];
    cumFrequency_[i] = static_cast<int16_t>(cum);
  }
  if (cum > kMaxFrequency) {
    CoderError(kCoderFile, kLineMaxFrequency, "arithmetic coder model max frequency exceeded");
  }
}

void SymbolModel::Update(int s) {
  int16_t* cum = cumFrequency_.data();
  int16_t* freq = frequency_.data();
  if (cum[0] == kMaxFrequency) {
    int16_t total = 0;
    for (int i = symbolCount_ - 1; i >= 0; --i) {
      freq[i] = static_cast<int16_t>((freq[i] + 1) / 2);
      total = static_cast<int16_t>(total + freq[i]);
      cum[i] = total;
    }
  }
  ++freq[s];
  for (int i = s; i >= 0; --i) ++cum[i];
}

void ArithmeticEncoder::StartEncoding(ByteSink* sink) {
  low_ = 0;
  high_ = kTopValue;
  out_ = BitOutput{};
  out_.sink = sink;
}

void ArithmeticEncoder::EncodeSymbol(SymbolModel& model, int s) {
  const int16_t symbol = static_cast<int16_t>(s);
  EncodeSymbols(model, 1, &symbol, 0);
}

void ArithmeticEncoder::EncodeSymbols(SymbolModel& model, int count, const int16_t* values, int bias) {
  const int n = model.SymbolCount();
  const bool adaptive = model.Adaptive();
  const int16_t* cum = model.CumFrequency().data();
  // The state in locals for the whole run: the byte writes could alias the
  // members and force reloads.
  int32_t low = low_, high = high_;
  BitOutput out = out_;
  for (int i = 0; i < count; ++i) {
    const int s = values[i] + bias;
    if (s < 0 || s >= n) CoderError(kCoderFile, kLineEncodeRange, "symbol out of range");
    const int32_t range = high - low + 1;
    const int32_t total = cum[0];
    high = low + (range * cum[s]) / total - 1;
    low = low + (range * cum[s + 1]) / total;
    for (;;) {
      if (high < kHalf) {
        out.BitPlusFollow(0);
      } else if (low >= kHalf) {
        out.BitPlusFollow(1);
        low -= kHalf;
        high -= kHalf;
      } else if (low >= kFirstQuarter && high < kThirdQuarter) {
        ++out.bitsToFollow;
        low -= kFirstQuarter;
        high -= kFirstQuarter;
      } else {
        break;
      }
      low = 2 * low;
      high = 2 * high + 1;
    }
    if (adaptive) model.Update(s);
  }
  low_ = low;
  high_ = high;
  out_ = out;
}

void ArithmeticEncoder::DoneEncoding() {
  ++out_.bitsToFollow;
  out_.BitPlusFollow(low_ >= kFirstQuarter ? 1 : 0);
  // With no pending bits this is an extra 0x00 byte, which the format keeps.
  if (out_.sink != nullptr) out_.sink->WriteByte(static_cast<uint8_t>(out_.buffer >> out_.bitsToGo));
  if (out_.bitsToGo == 8) out_.bitCount += 8;
}

void ArithmeticDecoder::StartDecoding(ByteSource& source) {
  source_ = &source;
  bitsToGo_ = 0;
  garbageBits_ = 0;
  bitCount_ = 0;
  value_ = 0;
  for (int i = 0; i < 16; ++i) value_ = 2 * value_ + InputBit();
  low_ = 0;
  high_ = kTopValue;
}

// Bytes are consumed from bit 0 upward; past the end every bit is 1.
inline int ArithmeticDecoder::InputBit() {
  if (bitsToGo_ == 0) {
    buffer_ = static_cast<int16_t>(source_->ReadByte());
    if (buffer_ < 0 && ++garbageBits_ > kMaxGarbageBytes) {
      CoderError(kCoderFile, kLineBadInput, "arithmetic decoder bad input file");
    }
    bitsToGo_ = 8;
  }
  const int bit = buffer_ & 1;
  buffer_ = static_cast<int16_t>(buffer_ >> 1);
  --bitsToGo_;
  ++bitCount_;
  return bit;
}

int ArithmeticDecoder::DecodeSymbol(SymbolModel& model) {
  int16_t s;
  DecodeSymbols(model, 1, &s, 0);
  return s;
}

void ArithmeticDecoder::DecodeSymbols(SymbolModel& model, int count, int16_t* values, int bias) {
  const int n = model.SymbolCount();
  const bool adaptive = model.Adaptive();
  const int16_t* cum = model.CumFrequency().data();
  // The interval in locals for the whole run: the byte reads could alias
  // the members and force reloads.
  int32_t low = low_, high = high_, value = value_;
  for (int i = 0; i < count; ++i) {
    const int32_t range = high - low + 1;
    const int32_t total = cum[0];
    const int s = FindSymbol(cum, n, (value - low + 1) * total, range);
    if (s >= n) CoderError(kCoderFile, kLineDecodeRange, "symbol out of range");
    high = low + (range * cum[s]) / total - 1;
    low = low + (range * cum[s + 1]) / total;
    for (;;) {
      int32_t offset;
      if (high < kHalf) {
        offset = 0;
      } else if (low >= kHalf) {
        offset = kHalf;
      } else if (low >= kFirstQuarter && high < kThirdQuarter) {
        offset = kFirstQuarter;
      } else {
        break;
      }
      low = 2 * (low - offset);
      high = 2 * (high - offset) + 1;
      value = 2 * (value - offset) + InputBit();
    }
    if (adaptive) model.Update(s);
    values[i] = static_cast<int16_t>(s - bias);
  }
  low_ = low;
  high_ = high;
  value_ = value;
}

void ArithmeticDecoder::SkipInput(int32_t offset) {
  if (offset < 0) {
    source_->Unread(static_cast<size_t>(-offset));
    return;
  }
  // Forward only when the section was cut short: the bytes must exist.
  for (; offset > 0; --offset) {
    if (source_->ReadByte() < 0) FatalExit("compressed file is truncated, program terminated");
  }
}

}  // namespace zevo
