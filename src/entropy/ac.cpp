#include "entropy/ac.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/fatal.h"
#include "entropy/count_loops.h"
#include "entropy/lookup_model.h"
#include "entropy/renormalise.h"
#include "entropy/scale.h"

namespace zevo {

namespace {

constexpr uint32_t kFirstQuarter = 0x4000;
constexpr uint32_t kHalf = 0x8000;

// Source name and line numbers of the coder's messages are part of the
// program's output and stay fixed whatever this file looks like.
constexpr const char* kCoderFile = "ac.cpp";
constexpr int kLineBadInput = 77;
constexpr int kLineFrequencyAllocation = 204;
constexpr int kLineCumulativeAllocation = 206;
constexpr int kLineMaxFrequency = 216;
constexpr int kLineEncodeRange = 266;

// More end-of-input reads than this cannot belong to a valid section.
constexpr int kMaxGarbageBytes = 14;
// Owed bits up to this many go out in one word with the bits before and after them.
constexpr int32_t kFewOwedBits = 24;
// Alphabets up to this size are searched from the middle outward.
constexpr int kMaxSearchedFromTheMiddle = 5;

// The bits of a byte in the opposite order. The coder's bytes carry their
// first bit in bit 0; the decoder's input word carries it at the top, and
// the encoder turns the bits it takes from the top of low around.
constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) table[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
  }
  return table;
}();

// The symbol s with cum[s + 1] <= target < cum[s], unique because every count
// is at least 1, for target = threshold / range, threshold = (value - low +
// 1) * total - 1. For an integer c, c > target exactly when c * range >
// threshold, so the search needs no division (all products stay below
// 2^30). It starts in the middle, where the residual models peak, so it
// takes about as many steps as the residual is large.
int FindSymbol(const int16_t* cum, int n, int32_t threshold, int32_t range) {
  const auto above = [&](int i) { return cum[i] * range > threshold; };  // cum[i] > target
  int s = n / 2;
  if (above(s + 1)) {
    do ++s;
    while (s + 1 < n && above(s + 1));
  } else {
    while (s > 0 && !above(s)) --s;
  }
  return s;
}

// The bits of each byte of word in the opposite order.
inline uint64_t ReversedBytes(uint64_t word) {
  word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
  word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
  return ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

inline uint32_t Reversed16(uint32_t v) { return kReversed[v >> 8] | kReversed[v & 0xFF] << 8; }

// Output bytes on their way to the sink: whole words are stored at once and
// the count of complete bytes moves on.
struct StagedBytes {
  static constexpr int kCapacity = 1024;
  uint8_t bytes[kCapacity + 8];
  int used = 0;

  // The eight bytes of word from used on, the low byte first.
  void Store(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(bytes + used, &word, sizeof word);
  }
  void Drain(ByteSink* sink) {
    if (sink == nullptr) {
    } else if (used > 8) {
      sink->Write(bytes, static_cast<size_t>(used));
    } else {
      for (int i = 0; i < used; ++i) sink->WriteByte(bytes[i]);  // single symbols
    }
    used = 0;
  }
};

// The first count (<= 16) of the bits, which must be available.
inline uint32_t TakeBits(uint64_t& bits, int& available, int count) {
  const uint32_t taken = static_cast<uint32_t>(bits >> 48) >> (16 - count);
  bits <<= count;
  available -= count;
  return taken;
}

}  // namespace

void CountGroups::Reset(int count) {
  groupCount_ = (count + kCountGroupSize - 1) / kCountGroupSize;
  if (static_cast<size_t>(groupCount_) > groups_.size()) groups_.resize(groupCount_);
  std::fill_n(groups_.begin(), groupCount_, Group{});
}

void SymbolModel::StartModel(int n, const int16_t* initial, bool adaptive) {
  symbolCount_ = n;
  adaptive_ = adaptive;
  try {
    frequency_.resize(n);
  } catch (const std::bad_alloc&) {
    CoderError(kCoderFile, kLineFrequencyAllocation, "arithmetic coder model allocation failure");
  }
  try {
    cum_.Reset(n + 1);
  } catch (const std::bad_alloc&) {
    CoderError(kCoderFile, kLineCumulativeAllocation, "arithmetic coder model allocation failure");
  }
  int16_t* cumFrequency = cum_.Data();
  if (initial == nullptr) {
    for (int i = 0; i < n; ++i) {
      frequency_[i] = 1;
      cumFrequency[i] = static_cast<int16_t>(n - i);
    }
    return;
  }
  int32_t cum = 0;  // 32 bits, so that an excessive total is seen, not wrapped
  for (int i = n - 1; i >= 0; --i) {
    frequency_[i] = initial[i];
    cum += initial[i];
    cumFrequency[i] = static_cast<int16_t>(cum);
  }
  if (cum > kMaxFrequency) {
    CoderError(kCoderFile, kLineMaxFrequency, "arithmetic coder model max frequency exceeded");
  }
}

// Bytes are taken from the source as one at a time would take them (all at
// once when its buffer holds eight), never past its end, and at most eight
// ahead of the bits used; the payload reader steps back over the unused
// ones. Rare enough to stay out of the decoding loop.
[[gnu::noinline]] void ArithmeticDecoder::BitInput::Refill() {
  const int whole = (64 - available) / 8;  // the bytes that fit
  uint64_t word;
  if (!metTheEnd && source->ReadLeadingBytes(whole, word)) {
    const int filled = available + 8 * whole;
    bits |= (ReversedBytes(word) >> available) & (~uint64_t{0} << (64 - filled));
    available = filled;
    bitsLoaded += 8 * whole;
    bytesTaken += whole;
    return;
  }
  while (available <= 56) {
    int byte = metTheEnd ? -1 : source->ReadByte();
    if (byte >= 0) {
      ++bytesTaken;
    } else {
      metTheEnd = true;
      byte = 0xFF;
    }
    bits |= static_cast<uint64_t>(kReversed[byte]) << (56 - available);
    available += 8;
    bitsLoaded += 8;
  }
  if (metTheEnd) availableFloor = bitsLoaded - (bytesTaken + kMaxGarbageBytes) * 8;
}

// The loops of the coder, one instance per form of the count loops.
struct CoderLoops {
  template <class Counts>
  [[gnu::always_inline]] static inline void Update(SymbolModel& model, int s) {
    int16_t* cum = model.cum_.Data();
    if (cum[0] == kMaxFrequency) Halve(model);
    ++model.frequency_[s];
    Counts::AddThrough(cum, s);
  }

  [[gnu::noinline]] static void Halve(SymbolModel& model) {
    int16_t* cum = model.cum_.Data();
    int16_t* freq = model.frequency_.data();
    int16_t total = 0;
    for (int i = model.symbolCount_ - 1; i >= 0; --i) {
      freq[i] = static_cast<int16_t>((freq[i] + 1) / 2);
      total = static_cast<int16_t>(total + freq[i]);
      cum[i] = total;
    }
  }

  template <class Counts>
  [[gnu::always_inline]] static inline void Encode(ArithmeticEncoder& encoder, SymbolModel& model, int count,
                                                   const int16_t* values, int bias) {
    if (model.adaptive_) return EncodeRun<Counts, true>(encoder, model, count, values, bias);
    EncodeRun<Counts, false>(encoder, model, count, values, bias);
  }

  // One loop per model kind, as in the decoder: the fixed model's loop
  // holds no update and keeps more of its state in registers.
  template <class Counts, bool kAdaptive>
  [[gnu::always_inline]] static inline void EncodeRun(ArithmeticEncoder& encoder, SymbolModel& model, int count,
                                                      const int16_t* values, int bias) {
    const int n = model.symbolCount_;
    const int16_t* cum = model.cum_.Data();
    // The state in locals for the whole run: the byte writes could alias the
    // members and force reloads. The interval as low and range: every
    // renormalisation step doubles low (clearing its leading bit, which
    // underflow steps keep at 0) and the range.
    uint32_t low = encoder.low_, range = encoder.high_ - low + 1;
    ArithmeticEncoder::BitOutput out = encoder.out_;
    StagedBytes staged;
    for (int i = 0; i < count; ++i) {
      const int s = values[i] + bias;
      if (s < 0 || s >= n) CoderError(kCoderFile, kLineEncodeRange, "symbol out of range");
      const uint64_t factor = ScaleFactor(range, cum[0]);
      const uint32_t bottom = Scale(cum[s + 1], factor);
      const uint32_t width = Scale(cum[s], factor) - bottom;
      low += bottom;
      const Renormalisation r = Renormalise(low, low + width - 1);
      // The shared bits, the first in bit 0; the owed bits go after the
      // first, in the same word while they are few.
      const uint32_t bits = Reversed16(low) & ((1u << r.shared) - 1);
      if (out.bitsToFollow <= kFewOwedBits) {
        const int owed = out.bitsToFollow & -static_cast<int>(r.shared > 0);  // no branch: shared is random
        const uint32_t first = bits & 1;
        const uint64_t following = (first - 1) & ((1u << owed) - 1);
        Put(out, staged, first | following << 1 | static_cast<uint64_t>(bits >> 1) << (owed + 1), r.shared + owed);
        out.bitsToFollow -= owed;
      } else if (r.shared > 0) {
        Put(out, staged, bits & 1, 1);
        PutFollowing(out, staged, bits & 1);
        Put(out, staged, bits >> 1, r.shared - 1);
      }
      out.bitsToFollow += r.underflow;
      low = (low << r.Steps()) & (kHalf - 1);
      range = width << r.Steps();
      if constexpr (kAdaptive) Update<Counts>(model, s);
    }
    staged.Drain(out.sink);
    encoder.low_ = low;
    encoder.high_ = low + range - 1;
    encoder.out_ = out;
  }

  // count <= 56 bits to the output, then the whole bytes to the staged ones.
  static void Put(ArithmeticEncoder::BitOutput& out, StagedBytes& staged, uint64_t bits, int count) {
    out.pending |= bits << out.pendingCount;
    out.pendingCount += count;
    out.bitCount += count;
    staged.Store(out.pending);
    staged.used += out.pendingCount >> 3;
    out.pending >>= out.pendingCount & ~7;
    out.pendingCount &= 7;
    if (staged.used > StagedBytes::kCapacity) staged.Drain(out.sink);
  }

  // The owed bits, opposite to bit.
  static void PutFollowing(ArithmeticEncoder::BitOutput& out, StagedBytes& staged, uint32_t bit) {
    const uint32_t opposite = bit != 0 ? 0u : 0xFFFFFFFFu;
    for (; out.bitsToFollow > 0; out.bitsToFollow -= std::min(out.bitsToFollow, 32)) {
      const int run = std::min(out.bitsToFollow, 32);
      Put(out, staged, opposite >> (32 - run), run);
    }
  }

  template <class Counts>
  [[gnu::always_inline]] static inline void Decode(ArithmeticDecoder& decoder, SymbolModel& model, int count,
                                                   int16_t* values, int bias) {
    const bool middle = model.symbolCount_ <= kMaxSearchedFromTheMiddle;
    if (middle && model.adaptive_) return DecodeRun<Counts, true, true>(decoder, model, count, values, bias);
    if (middle) return DecodeRun<Counts, true, false>(decoder, model, count, values, bias);
    if (model.adaptive_) return DecodeRun<Counts, false, true>(decoder, model, count, values, bias);
    DecodeRun<Counts, false, false>(decoder, model, count, values, bias);
  }

  // The decoder's state in locals for a whole run, so that the interval
  // stays in registers: the interval as in the encoder, value - low, and
  // the input word.
  struct Run {
    ArithmeticDecoder::BitInput& in;
    uint32_t low, range, offset;
    uint64_t bits;
    int available;

    explicit Run(ArithmeticDecoder& decoder)
        : in(decoder.in_),
          low(decoder.low_),
          range(decoder.high_ - decoder.low_ + 1),
          offset(decoder.offset_),
          bits(in.bits),
          available(in.available) {}

    void Save(ArithmeticDecoder& decoder) {
      decoder.low_ = low;
      decoder.high_ = low + range - 1;
      decoder.offset_ = offset;
      in.bits = bits;
      in.available = available;
    }

    // First in each step, so that the refill overlaps the search.
    void Refill() {
      if (available >= 16) return;
      in.bits = bits;
      in.available = available;
      in.Refill();
      bits = in.bits;
      available = in.available;
    }

    // The symbol's part [bottom, bottom + width) of the interval becomes
    // the interval, renormalised.
    void Narrow(uint32_t bottom, uint32_t width) {
      low += bottom;
      offset -= bottom;
      const int steps = RenormalisationSteps(low, low + width - 1);
      low = (low << steps) & (kHalf - 1);
      range = width << steps;
      offset = (offset << steps) | TakeBits(bits, available, steps);
    }

    // After each Narrow: more bits used than a valid section can have.
    bool MetBadInput() const { return available < in.availableFloor; }
    void CheckInput() {
      if (MetBadInput()) [[unlikely]] Fail();
    }
    [[noreturn]] void Fail() {
      in.bits = bits;
      in.available = available;
      ArithmeticDecoder::RaiseBadInput();
    }

    int32_t Threshold(int32_t total) const { return static_cast<int32_t>(offset) * total + (total - 1); }
  };

  // The symbol search of a model with counts, and its update when
  // adaptive: one form per search and model kind, so that the loop holds
  // no more state than it needs.
  template <class Counts, bool kFromTheMiddle, bool kAdaptive>
  struct CountedSymbols {
    SymbolModel& model;
    int n, groups;
    const int16_t* cum;

    explicit CountedSymbols(SymbolModel& m)
        : model(m), n(m.symbolCount_), groups(m.cum_.GroupCount()), cum(m.cum_.Data()) {}

    // One symbol; the caller checks the input (Run::MetBadInput). The
    // model of a symbol met with bad input is updated too: nothing reads it
    // after the error.
    [[gnu::always_inline]] int Step(Run& run) const {
      // The search from the middle reads single entries soon after the
      // update: entries stored one by one reach those reads at once, while
      // single reads from a stored vector wait until it is written.
      using Updates = std::conditional_t<kFromTheMiddle, PortableCounts, Counts>;
      run.Refill();
      const int32_t total = cum[0];
      const int32_t threshold = run.Threshold(total);
      int s;
      if constexpr (kFromTheMiddle) {
        s = FindSymbol(cum, n, threshold, static_cast<int32_t>(run.range));
      } else {
        s = Counts::CountAbove(cum, n, groups, threshold, static_cast<int32_t>(run.range));
      }
      const uint64_t factor = ScaleFactor(run.range, total);
      const uint32_t bottom = Scale(cum[s + 1], factor);
      run.Narrow(bottom, Scale(cum[s], factor) - bottom);
      if constexpr (kAdaptive) Update<Updates>(model, s);
      return s;
    }
  };

  // The symbol search of a fixed model through its table. The symbol is the
  // cell's or the one after it: the bound between them decides. No branch
  // on it, since either is likely.
  template <class Counts>
  struct LookupSymbols {
    int n, groups;
    const int16_t* cum;
    const uint8_t* cells;
    int32_t total;

    explicit LookupSymbols(const LookupModel& model)
        : n(model.symbolCount_),
          groups(model.cum_.GroupCount()),
          cum(model.cum_.Data()),
          cells(model.cells_.data()),
          total(cum[0]) {}

    [[gnu::always_inline]] int Step(Run& run) const {
      run.Refill();
      const uint64_t factor = ScaleFactor(run.range, total);
      int s = cells[LookupModel::Cell(run.range, run.offset)];
      uint32_t top, bottom;
      if (s != LookupModel::kSearch) [[likely]] {
        const uint32_t above = Scale(cum[s], factor), between = Scale(cum[s + 1], factor);
        const uint32_t below = Scale(cum[s + 2], factor);
        const bool next = between > run.offset;
        s += next;
        top = next ? between : above;
        bottom = next ? below : between;
      } else {
        s = Counts::CountAbove(cum, n, groups, run.Threshold(total), static_cast<int32_t>(run.range));
        top = Scale(cum[s], factor);
        bottom = Scale(cum[s + 1], factor);
      }
      run.Narrow(bottom, top - bottom);
      return s;
    }
  };

  template <class Symbols>
  [[gnu::always_inline]] static inline void DecodeAlone(ArithmeticDecoder& decoder, const Symbols& symbols, int count,
                                                        int16_t* values, int bias) {
    Run run(decoder);
    for (int i = 0; i < count; ++i) {
      const int s = symbols.Step(run);
      run.CheckInput();
      values[i] = static_cast<int16_t>(s - bias);
    }
    run.Save(decoder);
  }

  template <class Counts, bool kFromTheMiddle, bool kAdaptive>
  [[gnu::always_inline]] static inline void DecodeRun(ArithmeticDecoder& decoder, SymbolModel& model, int count,
                                                      int16_t* values, int bias) {
    DecodeAlone(decoder, CountedSymbols<Counts, kFromTheMiddle, kAdaptive>(model), count, values, bias);
  }

  template <class Counts>
  [[gnu::always_inline]] static inline void DecodeLookupRun(ArithmeticDecoder& decoder, const LookupModel& model,
                                                            int count, int16_t* values, int bias) {
    DecodeAlone(decoder, LookupSymbols<Counts>(model), count, values, bias);
  }

  // The pair's loop for each kind of run in either lane: the lookup, or
  // an adaptive model searched from the middle or counted.
  template <class Counts>
  [[gnu::always_inline]] static inline void DecodeInTurns(ArithmeticDecoder& a, SymbolRun& runA, ArithmeticDecoder& b,
                                                          SymbolRun& runB) {
    if (runA.lookup != nullptr) return InTurnsWith<Counts>(a, runA, LookupSymbols<Counts>(*runA.lookup), b, runB);
    if (runA.adaptive->symbolCount_ <= kMaxSearchedFromTheMiddle) {
      return InTurnsWith<Counts>(a, runA, CountedSymbols<Counts, true, true>(*runA.adaptive), b, runB);
    }
    InTurnsWith<Counts>(a, runA, CountedSymbols<Counts, false, true>(*runA.adaptive), b, runB);
  }

  template <class Counts, class SymbolsA>
  [[gnu::always_inline]] static inline void InTurnsWith(ArithmeticDecoder& a, SymbolRun& runA, const SymbolsA& symbolsA,
                                                        ArithmeticDecoder& b, SymbolRun& runB) {
    if (runB.lookup != nullptr) return InTurns(a, runA, symbolsA, b, runB, LookupSymbols<Counts>(*runB.lookup));
    if (runB.adaptive->symbolCount_ <= kMaxSearchedFromTheMiddle) {
      return InTurns(a, runA, symbolsA, b, runB, CountedSymbols<Counts, true, true>(*runB.adaptive));
    }
    InTurns(a, runA, symbolsA, b, runB, CountedSymbols<Counts, false, true>(*runB.adaptive));
  }

  // Both lanes step for step until either run is complete or meets bad
  // input. A lane's step is exactly the single loop's, so each lane takes
  // the bits and gives the symbols it would alone.
  template <class SymbolsA, class SymbolsB>
  [[gnu::always_inline]] static inline void InTurns(ArithmeticDecoder& a, SymbolRun& runA, const SymbolsA& symbolsA,
                                                    ArithmeticDecoder& b, SymbolRun& runB, const SymbolsB& symbolsB) {
    Run laneA(a), laneB(b);
    int16_t* valuesA = runA.values + runA.decoded;
    int16_t* valuesB = runB.values + runB.decoded;
    const int biasA = runA.bias, biasB = runB.bias;
    const int steps = std::min(runA.count - runA.decoded, runB.count - runB.decoded);
    for (int i = 0; i < steps; ++i) {
      const int sA = symbolsA.Step(laneA);
      const int sB = symbolsB.Step(laneB);
      if (laneA.MetBadInput() | laneB.MetBadInput()) [[unlikely]] {
        StopLane(laneA, a, runA, i, sA);
        StopLane(laneB, b, runB, i, sB);
        return;
      }
      valuesA[i] = static_cast<int16_t>(sA - biasA);
      valuesB[i] = static_cast<int16_t>(sB - biasB);
    }
    laneA.Save(a);
    laneB.Save(b);
    runA.decoded += steps;
    runB.decoded += steps;
  }

  // A lane after step i (s its symbol) of a go that ends there: a lane
  // that met bad input keeps its input as the single loop leaves it when
  // it raises the error.
  static void StopLane(Run& lane, ArithmeticDecoder& decoder, SymbolRun& run, int i, int s) {
    if (lane.MetBadInput()) {
      lane.in.bits = lane.bits;
      lane.in.available = lane.available;
      run.decoded += i;
      run.badInput = true;
      return;
    }
    run.values[run.decoded + i] = static_cast<int16_t>(s - run.bias);
    run.decoded += i + 1;
    lane.Save(decoder);
  }
};

namespace {

// The copies of the levels in kCoderLevels: the portable loops, and the
// loops with the vector counts.
using EncodeLoops = CopiesOf<&CoderLoops::Encode<PortableCounts>, &CoderLoops::Encode<Avx2Counts>>;
using DecodeLoops = CopiesOf<&CoderLoops::Decode<PortableCounts>, &CoderLoops::Decode<Avx2Counts>>;
using DecodeLookupLoops =
    CopiesOf<&CoderLoops::DecodeLookupRun<PortableCounts>, &CoderLoops::DecodeLookupRun<Avx2Counts>>;
using DecodeInTurnsLoops = CopiesOf<&CoderLoops::DecodeInTurns<PortableCounts>, &CoderLoops::DecodeInTurns<Avx2Counts>>;

}  // namespace

void ArithmeticEncoder::StartEncoding(ByteSink* sink) {
  low_ = 0;
  high_ = 0xFFFF;
  out_ = BitOutput{};
  out_.sink = sink;
}

void ArithmeticEncoder::EncodeSymbol(SymbolModel& model, int s) {
  const int16_t symbol = static_cast<int16_t>(s);
  EncodeSymbols(model, 1, &symbol, 0);
}

void ArithmeticEncoder::EncodeSymbols(SymbolModel& model, int count, const int16_t* values, int bias) {
  EncodeLoops::kTable.At(level_)(*this, model, count, values, bias);
}

void ArithmeticEncoder::DoneEncoding() {
  StagedBytes staged;
  ++out_.bitsToFollow;
  const uint32_t bit = low_ >= kFirstQuarter ? 1 : 0;
  CoderLoops::Put(out_, staged, bit, 1);
  CoderLoops::PutFollowing(out_, staged, bit);
  // With no pending bits this is an extra 0x00 byte, which the format keeps.
  staged.bytes[staged.used++] = static_cast<uint8_t>(out_.pending);
  if (out_.pendingCount == 0) out_.bitCount += 8;
  staged.Drain(out_.sink);
}

void ArithmeticDecoder::StartDecoding(ByteSource& source) {
  in_ = BitInput{};
  in_.source = &source;
  in_.Refill();
  offset_ = TakeBits(in_.bits, in_.available, 16);
  low_ = 0;
  high_ = 0xFFFF;
}

int ArithmeticDecoder::GarbageBytes() const {
  if (!in_.metTheEnd) return 0;
  return std::clamp((in_.BitCount() + 7) / 8 - in_.bytesTaken, 0, kMaxGarbageBytes + 1);
}

int ArithmeticDecoder::DecodeSymbol(SymbolModel& model) {
  int16_t s;
  DecodeSymbols(model, 1, &s, 0);
  return s;
}

void ArithmeticDecoder::DecodeSymbols(SymbolModel& model, int count, int16_t* values, int bias) {
  DecodeLoops::kTable.At(level_)(*this, model, count, values, bias);
}

void ArithmeticDecoder::DecodeSymbols(const LookupModel& model, int count, int16_t* values, int bias) {
  DecodeLookupLoops::kTable.At(level_)(*this, model, count, values, bias);
}

void ArithmeticDecoder::DecodeInTurns(ArithmeticDecoder& a, SymbolRun& runA, ArithmeticDecoder& b,
                                      SymbolRun& runB) {
  DecodeInTurnsLoops::kTable.At(a.level_)(a, runA, b, runB);
}

void ArithmeticDecoder::DecodeRest(SymbolRun& run) {
  const int rest = run.count - run.decoded;
  if (run.lookup != nullptr) {
    DecodeSymbols(*run.lookup, rest, run.values + run.decoded, run.bias);
  } else {
    DecodeSymbols(*run.adaptive, rest, run.values + run.decoded, run.bias);
  }
  run.decoded = run.count;
}

void ArithmeticDecoder::RaiseBadInput() {
  CoderError(kCoderFile, kLineBadInput, "arithmetic decoder bad input file");
}

void ArithmeticDecoder::SkipInput(int32_t offset) {
  ByteSource& source = *in_.source;
  if (offset < 0) {
    source.Unread(static_cast<size_t>(-offset));
    return;
  }
  // Forward only when the section was cut short: the bytes must exist.
  for (; offset > 0; --offset) {
    if (source.ReadByte() < 0) FatalExit("compressed file is truncated, program terminated");
  }
}

}  // namespace zevo
