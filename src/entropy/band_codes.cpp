#include "entropy/band_codes.h"

#include <bit>

#include "common/cpu.h"
#include "common/fatal.h"
#include "format/format.h"

namespace zevo {

namespace {

// Codes of the ternary pairs, by (first + 1) * 3 + (second + 1): 4 bits
// each, but the pair (0, 0) is the single bit 0.
constexpr uint8_t kPairCodes[9] = {0xF, 0xB, 0xE, 0xA, 0x0, 0x8, 0xD, 0x9, 0xC};

bool IsTernary(int32_t v) { return v >= -1 && v <= 1; }

// Collects consecutive codes and hands them to the writer 32 bits at a
// time; the bit sequence is the same as code by code. Finish hands over the
// rest: a destructor must not write, since it also runs while a failed
// write's exception unwinds.
class CodeGatherer {
 public:
  explicit CodeGatherer(BitWriter& writer) : writer_(writer) {}

  // code < 2^length, length <= 32.
  void Append(uint32_t code, int length) {
    bits_ = (bits_ << length) | code;
    count_ += length;
    if (count_ >= 32) {
      count_ -= 32;
      writer_.PutBits(static_cast<uint32_t>(bits_ >> count_), 32);
    }
  }
  void AppendOnes(uint32_t count) {
    Finish();
    writer_.PutOnes(count);
  }
  void Finish() {
    if (count_ > 0) writer_.PutBits(static_cast<uint32_t>(bits_), count_);  // the writer drops the bits above
    count_ = 0;
  }

 private:
  BitWriter& writer_;
  uint64_t bits_ = 0;  // the low count_ bits are not yet handed over
  int count_ = 0;      // below 32 between appends
};

void WriteTernaryPairs(BitWriter& writer, const int32_t* values, int count) {
  CodeGatherer codes(writer);
  for (int i = 0; i < count; i += 2) {
    const int32_t a = values[i];
    const int32_t b = values[i + 1];
    // Anything outside the table is written as (-1, -1).
    const int pair = IsTernary(a) && IsTernary(b) ? (a + 1) * 3 + (b + 1) : 0;
    codes.Append(kPairCodes[pair], pair == 4 ? 1 : 4);
  }
  codes.Finish();
}

void WriteTernary(BitWriter& writer, const int32_t* values, int count) {
  CodeGatherer codes(writer);
  for (int i = 0; i < count; ++i) {
    const uint32_t nonzero = values[i] != 0;
    codes.Append((nonzero << 1) | (nonzero & (values[i] != 1)), 1 + static_cast<int>(nonzero));
  }
  codes.Finish();
}

// unary(q), then the k + 1 bits of tail (a zero-bit and k more bits).
void WriteRice(CodeGatherer& codes, uint32_t q, uint32_t tail, int k) {
  if (q + static_cast<uint32_t>(k) < 32) {
    const uint64_t ones = (uint64_t{1} << q) - 1u;
    codes.Append(static_cast<uint32_t>((ones << (k + 1)) | tail), static_cast<int>(q) + k + 1);
  } else {
    codes.AppendOnes(q);
    codes.Append(tail, k + 1);
  }
}

// Without branches on the sign: fold(v) = 2v ^ (v >> 31), m(v) = v ^ (v >> 31).
void WriteRiceValues(BitWriter& writer, const int32_t* values, int k, int count) {
  CodeGatherer codes(writer);
  if (k == 0) {
    for (int i = 0; i < count; ++i) {
      const auto v = static_cast<uint32_t>(values[i]);
      WriteRice(codes, (v << 1) ^ static_cast<uint32_t>(values[i] >> 31), 0, 0);
    }
    codes.Finish();
    return;
  }
  const uint32_t half = 1u << (k - 1);
  for (int i = 0; i < count; ++i) {
    const int32_t v = values[i];
    const auto m = static_cast<uint32_t>(v ^ (v >> 31));
    // The sign bit comes first and is 1 for v >= 0.
    const uint32_t sign = static_cast<uint32_t>(~v) >> 31;
    WriteRice(codes, m >> (k - 1), (sign << (k - 1)) | (m & (half - 1u)), k);
  }
  codes.Finish();
}

// The readers decode each code from the reader's next bits at once (a
// table, or a count of leading ones) and fall back to field reads near the
// end of the input and for codes longer than the bits at hand. They work on
// a copy of the reader, which the value stores cannot alias.

// The pairs by the first four bits of their code: 0xxx is (0, 0).
constexpr int8_t kPairFirstByCode[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1, 1, 1, -1, -1};
constexpr int8_t kPairSecondByCode[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 1, -1, 1, -1};

[[gnu::always_inline]] inline void ReadTernaryPairs(BitReader& reader, int32_t* values, int count) {
  BitReader in = reader;
  for (int i = 0; i < count; i += 2) {
    auto code = static_cast<uint32_t>(in.Peek() >> 60);
    if (in.Available() >= 4) {
      in.Skip(code < 8 ? 1 : 4);
    } else {
      code = in.ReadBit() == 0 ? 0 : 8 + in.ReadBits(3);
    }
    values[i] = kPairFirstByCode[code];
    values[i + 1] = kPairSecondByCode[code];
  }
  reader = in;
}

// 0 is 0, 10 is 1, 11 is -1.
constexpr int8_t kTernaryByCode[4] = {0, 0, 1, -1};

[[gnu::always_inline]] inline void ReadTernary(BitReader& reader, int32_t* values, int count) {
  BitReader in = reader;
  for (int i = 0; i < count; ++i) {
    auto code = static_cast<uint32_t>(in.Peek() >> 62);
    if (in.Available() >= 2) {
      in.Skip(1 + static_cast<int>(code >> 1));
    } else {
      code = in.ReadBit() == 0 ? 0 : 2 + in.ReadBit();
    }
    values[i] = kTernaryByCode[code];
  }
  reader = in;
}

// v from the unary part q and the k bits r after its zero-bit: for k >= 1
// the sign bit (1 for v >= 0), then the low k - 1 bits of m(v); for k = 0
// q is fold(v).
[[gnu::always_inline]] inline int32_t RiceValue(uint32_t q, uint32_t r, int k) {
  if (k == 0) return (q & 1u) == 0 ? static_cast<int32_t>(q >> 1) : -static_cast<int32_t>(q >> 1) - 1;
  const uint32_t half = 1u << (k - 1);
  const auto m = static_cast<int32_t>(q * half + (r & (half - 1u)));
  return r >= half ? m : -m - 1;
}

// The longest unary run that still gives m(v) below 2^31.
[[gnu::always_inline]] inline uint32_t RiceLimit(int k) { return k == 0 ? 0xFFFFFFFFu : 0x7FFFFFFFu >> (k - 1); }

// A code that the loop below leaves to the field reads: longer than the
// bits at hand, at the end of the input, or a damaged one. Out of line, so
// that the loop keeps its state in registers.
[[gnu::noinline]] int32_t ReadRiceSlowly(BitReader& reader, int k) {
  const uint32_t q = reader.ReadUnary(RiceLimit(k));
  return RiceValue(q, k == 0 ? 0 : reader.ReadBits(k), k);
}

// Inline at both calls below, so that k = 0 gets a loop of its own.
[[gnu::always_inline]] inline void ReadRiceCodes(BitReader& reader, int32_t* values, int k, int count) {
  BitReader in = reader;
  const uint32_t limit = RiceLimit(k);
  for (int i = 0; i < count; ++i) {
    const uint64_t bits = in.Peek();
    const int run = std::countl_one(bits);
    const int length = run + 1 + k;
    if (length > in.Available() || static_cast<uint32_t>(run) > limit) [[unlikely]] {
      reader = in;
      values[i] = ReadRiceSlowly(reader, k);
      in = reader;
      continue;
    }
    const uint32_t r = k == 0 ? 0 : static_cast<uint32_t>((bits << (run + 1)) >> (64 - k));  // run + 1 < 64 - k
    in.Skip(length);
    values[i] = RiceValue(static_cast<uint32_t>(run), r, k);
  }
  reader = in;
}

[[gnu::always_inline]] inline void ReadRiceValues(BitReader& reader, int32_t* values, int k, int count) {
  if (k == 0) return ReadRiceCodes(reader, values, 0, count);
  ReadRiceCodes(reader, values, k, count);
}

// The bodies of the copies below. The AVX2 level counts the unary codes'
// leading ones with LZCNT.
[[gnu::always_inline]] inline void WriteBands(BitWriter& writer, const int32_t* values, int k, int count) {
  if (k < kZeroBand || k > kMaxRiceParameter) FatalExit("coding error, program terminated");
  switch (k) {
    case kZeroBand: return;
    case kTernaryPairBand: return WriteTernaryPairs(writer, values, count);
    case kTernaryBand: return WriteTernary(writer, values, count);
    default: return WriteRiceValues(writer, values, k, count);
  }
}

[[gnu::always_inline]] inline void ReadBands(BitReader& reader, int32_t* values, int k, int count) {
  if (k < kZeroBand || k > kMaxRiceParameter) {
    FatalExit("invalid band code in compressed file, program terminated");
  }
  switch (k) {
    case kZeroBand:
      for (int i = 0; i < count; ++i) values[i] = 0;
      return;
    case kTernaryPairBand: return ReadTernaryPairs(reader, values, count);
    case kTernaryBand: return ReadTernary(reader, values, count);
    default: return ReadRiceValues(reader, values, k, count);
  }
}

using WriteBandsLoops = CopiesUpTo<CpuLevel::kAvx2, WriteBands>;
using ReadBandsLoops = CopiesUpTo<CpuLevel::kAvx2, ReadBands>;

}  // namespace

void WriteBandValues(BitWriter& writer, const int32_t* values, int k, int count) {
  WriteBandsLoops::Run(writer, values, k, count);
}

const CpuCopies<WriteBandValuesFunction>& WriteBandValuesCopies() { return WriteBandsLoops::kTable; }

void ReadBandValues(BitReader& reader, int32_t* values, int k, int count) { ReadBandsLoops::Run(reader, values, k, count); }

const CpuCopies<ReadBandValuesFunction>& ReadBandValuesCopies() { return ReadBandsLoops::kTable; }

}  // namespace zevo
