// The boundary vectors (tests/data/boundary): streams whose reconstructions
// sit on rounding boundaries. The program restores each exactly; so does the
// reconstruction written plainly from docs/format.md, which matches the
// project's bit for bit; and each deviation from the floating-point rules
// fails the vectors that pin it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "boundary/library_trig.h"
#include "boundary/plain_reconstruction.h"
#include "common/byte_io.h"
#include "decode/frame_decoder.h"
#include "format/reconstruction.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo::test {
namespace {

const std::vector<std::string> kVectors = {"half-away", "rotation", "library-trig", "joint"};

std::vector<uint8_t> Stream(const std::string& name) { return ReadFileBytes(DataPath("boundary/" + name + ".zev")); }
std::vector<uint8_t> Restored(const std::string& name) { return ReadFileBytes(DataPath("boundary/" + name + ".out")); }

// Calls use(header, frame) for each frame of the stream: the project's
// reader takes the records apart (the arithmetic and band codes are not
// what these vectors are about).
template <typename Use>
void EachFrame(const std::vector<uint8_t>& stream, Use use) {
  MemorySource source(stream);
  const StreamHeader header = ReadStreamHeader(source);
  CheckStreamHeader(header);
  FrameReader reader(header, source);
  CodedFrame frame;
  while (reader.ReadFrame(frame)) use(header, frame);
}

void Append16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

// y[i] += x~[i + lag]: channel 1 mirror-extended at 0 and at Nf.
void Restore(const int16_t* x, int lag, int Nf, std::vector<int16_t>& y) {
  for (size_t i = 0; i < y.size(); ++i) {
    const int m = static_cast<int>(i) + lag;
    const int mirrored = m < 0 ? -1 - m : m >= Nf ? 2 * Nf - 1 - m : m;
    y[i] = static_cast<int16_t>(y[i] + x[mirrored]);
  }
}

// Extraction of the vectors' streams (16-bit, no saved bytes) with the plain
// reconstruction; from the records on, as docs/format.md describes it:
// samples from TK and residuals, channel 2 restored over the length of its
// records, N samples per channel written (rem in the final frame).
// mirrorAtChannel1 is a deviation: channel 1 mirrored at the end of its own
// records.
std::vector<uint8_t> PlainExtract(const std::vector<uint8_t>& stream, PlainReconstruction& plain,
                                  bool mirrorAtChannel1 = false) {
  std::vector<uint8_t> out;
  int64_t remaining = -1;
  EachFrame(stream, [&](const StreamHeader& header, const CodedFrame& frame) {
    const int N = FrameLength(header);
    if (remaining < 0) remaining = header.sampleCount;
    std::vector<int16_t> samples(3 * static_cast<size_t>(N));
    int lengths[2] = {0, 0};
    for (const CodedRecord& r : frame.records) {
      const size_t len = size_t{1} << r.logm, start = static_cast<size_t>(r.start);
      lengths[r.start >= N ? 1 : 0] += static_cast<int>(len);
      if (r.kind != kTransformRecord) {
        std::fill_n(&samples[start], len, r.value);
        continue;
      }
      const std::vector<int32_t> TK(&frame.TK[start], &frame.TK[start] + len);
      const std::vector<int16_t> residuals(&frame.AWf[start], &frame.AWf[start] + len);
      const std::vector<int16_t> rebuilt = plain.Samples(TK, residuals, r.logm);
      std::copy(rebuilt.begin(), rebuilt.end(), &samples[start]);
    }
    const int count = static_cast<int>(std::min<int64_t>(N, remaining));
    remaining -= count;
    if (!(header.flags & kStereoFlag)) {
      for (int i = 0; i < count; ++i) Append16(out, samples[static_cast<size_t>(i)]);
      return;
    }
    const int16_t* x = samples.data();
    std::vector<int16_t> y(&samples[static_cast<size_t>(N)], &samples[static_cast<size_t>(N)] + lengths[1]);
    if (frame.predicted) Restore(x, frame.lag, lengths[mirrorAtChannel1 ? 0 : 1], y);
    for (int i = 0; i < count; ++i) {
      Append16(out, x[i]);
      Append16(out, y[static_cast<size_t>(i)]);
    }
  });
  return out;
}

class BoundaryVectors : public testing::TestWithParam<std::string> {};

TEST_P(BoundaryVectors, TheProgramRestoresTheExactOutput) {
  const std::string restored = TempPath(GetParam() + ".out");
  const RunResult run = RunZevo({"-x", DataPath("boundary/" + GetParam() + ".zev"), restored});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(ReadFileBytes(restored) == Restored(GetParam()));
}

TEST_P(BoundaryVectors, ThePlainReconstructionRestoresTheExactOutput) {
  PlainReconstruction plain;
  EXPECT_TRUE(PlainExtract(Stream(GetParam()), plain) == Restored(GetParam()));
}

TEST_P(BoundaryVectors, ThePlainReconstructionHasTheProjectsBits) {
  PlainReconstruction plain;
  DctWorkspace workspace;
  int records = 0;
  EachFrame(Stream(GetParam()), [&](const StreamHeader&, const CodedFrame& frame) {
    for (const CodedRecord& r : frame.records) {
      if (r.kind != kTransformRecord) continue;
      const size_t len = size_t{1} << r.logm;
      const std::vector<int32_t> TK(&frame.TK[static_cast<size_t>(r.start)], &frame.TK[static_cast<size_t>(r.start)] + len);
      std::vector<double> project(len);
      ReconstructBlock(TK.data(), r.logm, project.data(), workspace);
      const std::vector<double> mine = plain.Unrounded(TK, r.logm);
      for (size_t i = 0; i < len; ++i) {
        ASSERT_EQ(std::bit_cast<uint64_t>(mine[i]), std::bit_cast<uint64_t>(project[i]))
            << "record " << records << " sample " << i << ": " << mine[i] << " against " << project[i];
      }
      ++records;
    }
  });
  EXPECT_GT(records, 0);
}

INSTANTIATE_TEST_SUITE_P(All, BoundaryVectors, testing::ValuesIn(kVectors),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

struct Deviation {
  const char* name;
  PlainRules rules;
  std::vector<std::string> caughtBy;  // the vectors that must fail
};

// The vectors a deviant reconstruction fails to restore.
std::vector<std::string> Failed(PlainReconstruction& deviant) {
  std::vector<std::string> failed;
  for (const std::string& name : kVectors) {
    if (PlainExtract(Stream(name), deviant) != Restored(name)) failed.push_back(name);
  }
  return failed;
}

TEST(BoundaryDeviations, EachDeviationFromTheFloatingPointRulesFailsItsVectors) {
  const std::vector<Deviation> deviations = {
      {"round half to even", {.rounding = Rounding::kHalfToEven}, {"half-away", "joint"}},
      {"floor(x + 0.5)", {.rounding = Rounding::kHalfUp}, {"half-away", "joint"}},
      {"four-multiply rotation", {.fourMultiplyRotation = true}, {"rotation", "joint"}},
      {"glibc's sin and cos with FMA", {.trig = WithLibraryErrors(LibraryErrorsOfPath(true))},
       {"library-trig", "joint"}},
      {"glibc's sin and cos without FMA", {.trig = WithLibraryErrors(LibraryErrorsOfPath(false))},
       {"library-trig", "joint"}},
  };
  for (const Deviation& d : deviations) {
    PlainReconstruction deviant(d.rules);
    const std::vector<std::string> failed = Failed(deviant);
    for (const std::string& name : d.caughtBy) {
      EXPECT_NE(std::find(failed.begin(), failed.end(), name), failed.end()) << d.name << " restores " << name;
    }
  }
}

// The final frame of joint has a channel 2 record shorter than channel 1's
// and restores samples that reach past its end with the lag: channel 1 is
// mirrored where channel 2's record ends.
TEST(BoundaryDeviations, MirroringChannel1AtItsOwnEndFailsTheJointVector) {
  PlainReconstruction plain;
  EXPECT_TRUE(PlainExtract(Stream("joint"), plain, true) != Restored("joint"));
}

// Each record of library-trig pins one of the errors: one wrong sine or
// cosine, alone, already fails it.
TEST(BoundaryDeviations, EachLibraryErrorAloneFailsTheTrigVector) {
  for (const LibraryTrigError& e : kLibraryTrigErrors) {
    PlainReconstruction deviant({.trig = WithLibraryErrors({e})});
    EXPECT_TRUE(PlainExtract(Stream("library-trig"), deviant) != Restored("library-trig"))
        << (e.sine ? "sin" : "cos") << "(" << e.angle << ") one ulp off";
  }
}

// This machine's own sin and cos, when they make one of the listed errors.
TEST(BoundaryDeviations, ThisCLibrarysSinAndCosFailTheTrigVector) {
  const bool listed = std::any_of(kLibraryTrigErrors.begin(), kLibraryTrigErrors.end(), [](const LibraryTrigError& e) {
    const SineCosine library = LibrarySinCos(e.angle), listedValue = WithLibraryErrors({e})(e.angle);
    return library.sin == listedValue.sin && library.cos == listedValue.cos;
  });
  if (!listed) {
    GTEST_SKIP() << "this C library's sin and cos miss the correctly rounded value at "
                 << LibraryMisses(kMaxTransformLogm).size() << " table angles, none of them as listed";
  }
  PlainReconstruction deviant({.trig = LibrarySinCos});
  EXPECT_TRUE(PlainExtract(Stream("library-trig"), deviant) != Restored("library-trig"));
}

}  // namespace
}  // namespace zevo::test
