// The stream format's constants, each with one name, for every layer that
// reads or writes streams (docs/format.md describes them).
#pragma once

#include <array>
#include <cstdint>

namespace zevo {

// The header: version, flags, sample count (big-endian).
constexpr int kHeaderBytes = 6;
constexpr uint8_t kFormatVersion = 16;  // version 1.6
constexpr uint8_t kOldestVersion = 15;  // older streams are refused
constexpr uint8_t kPlatformBit = 0x80;  // set: written on "Solaris"

// Bits of the flags byte.
constexpr uint8_t kStereoFlag = 0x80;
constexpr uint8_t kAdaptiveBlocksFlag = 0x40;
constexpr uint8_t kEightBitFlag = 0x20;
constexpr uint8_t kSavedBytesFlag = 0x10;
constexpr uint8_t kJointStereoFlag = 0x08;
constexpr uint8_t kFrameLengthMask = 0x07;  // log2 N - kMinLogm
constexpr int kMaxFrameLengthCode = 5;      // N = 4096

constexpr int kMaxSavedBytes = 255;

// Sub-blocks and frames hold 2^logm samples, logm kMinLogm .. kMaxLogm.
constexpr int kMinLogm = 7;
constexpr int kMaxLogm = 12;
constexpr int kMaxFrameLength = 1 << kMaxLogm;

// Record kinds, bits 7..6 of the type byte; bits 2..0 hold logm - kMinLogm.
enum RecordKind { kZeroRecord = 0, kConstantRecord = 1, kTransformRecord = 2, kPredictedRecord = 3 };

inline uint8_t TypeByte(RecordKind kind, int logm) { return static_cast<uint8_t>(kind << 6 | (logm - kMinLogm)); }

// Inter-channel prediction: lags -kMaxLag .. kMaxLag; kNoLag stands for
// none (a record without a lag byte).
constexpr int kMaxLag = 20;
constexpr int kLagCount = 2 * kMaxLag + 1;
constexpr int kNoLag = -128;

// The range byte of a transform record: M, the largest residual magnitude,
// in the low six bits (the encoder writes at most kMaxResidual), and the
// adaptive model's flag.
constexpr int kRangeMask = 0x3F;
constexpr int kAdaptiveModelFlag = 0x80;
constexpr int kMaxResidual = 31;

// The fixed residual model's counts at M - 3 to M + 3; all others are 1.
constexpr std::array<int16_t, 7> kFixedModelCentreCounts = {14, 82, 236, 335, 236, 82, 14};
// The smallest M the fixed model can have (its centre needs M - 3 >= 0).
constexpr int kSmallestFixedModelRange = 3;

// Bands of kBandSize coefficients, each with a band code: a zero band, the
// ternary pair code, the ternary code, or a Rice code of parameter k >= 0.
constexpr int kBandSize = 32;
constexpr int kMaxBands = kMaxFrameLength / kBandSize;
constexpr int kZeroBand = -3;
constexpr int kTernaryPairBand = -2;
constexpr int kTernaryBand = -1;
constexpr int kMaxRiceParameter = 31;

}  // namespace zevo
