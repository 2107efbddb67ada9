// The planner's and the prediction's decisions against the streams of the
// conformance vectors: every record's kind, length, lag, CB and TK must be
// what PlanFrame and PredictChannel choose for the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "encode/block_planner.h"
#include "encode/predict.h"
#include "encode/quantise.h"
#include "entropy/block_payload.h"
#include "test_support.h"

namespace zevo {
namespace {

using Samples = std::vector<int16_t>;

class StreamChecker {
 public:
  explicit StreamChecker(const std::vector<uint8_t>& stream) : source_(stream) {}

  int Byte() { return source_.ReadByte(); }

  // Reads one channel's records of a frame; they must be those of plan,
  // transform records carrying lag.
  void ExpectRecords(const ChannelPlan& plan, int lag, const std::string& where) {
    int pos = 0;
    for (int j = 0; j < plan.count; ++j) {
      const int type = Byte();
      const int logm = 7 + (type & 7);
      const int n = 1 << logm;
      ASSERT_EQ(logm, plan.records[j].logm) << where << " sub-block " << j;
      if (plan.records[j].kind == kZeroRecord) {
        ASSERT_EQ(type >> 6, 0) << where;
      } else if (plan.records[j].value != 0) {
        ASSERT_EQ(type >> 6, 1) << where;
        const int high = Byte();
        ASSERT_EQ(static_cast<int16_t>(high << 8 | Byte()), plan.records[j].value) << where;
      } else {
        ASSERT_EQ(type >> 6, lag == -128 ? 2 : 3) << where << " sub-block " << j;
        if (lag != -128) {
          ASSERT_EQ(static_cast<int8_t>(Byte()), lag) << where;
        }
        residuals_.resize(n);
        TK_.resize(n);
        CB_.resize(n / 32);
        dCB_.resize(n / 32);
        ReadBlockPayload(logm, residuals_.data(), CB_.data(), dCB_.data(), TK_.data(), source_, workspace_);
        ASSERT_EQ(CB_, std::vector<int8_t>(plan.CB.begin() + pos / 32, plan.CB.begin() + (pos + n) / 32)) << where;
        ASSERT_EQ(TK_, std::vector<int32_t>(plan.TK.begin() + pos, plan.TK.begin() + pos + n)) << where;
      }
      pos += n;
    }
  }

 private:
  MemorySource source_;
  PayloadWorkspace workspace_;
  std::vector<int16_t> residuals_;
  std::vector<int32_t> TK_, dCB_;
  std::vector<int8_t> CB_;
};

bool HasTransform(const ChannelPlan& plan) {
  for (int j = 0; j < plan.count; ++j) {
    if (plan.records[j].IsTransform()) return true;
  }
  return false;
}

// A difference plan needs a transform record to carry the lag: the vectors'
// encoder codes its first sub-block as one. Returns the changed cost.
int32_t ForceTransform(ChannelPlan& plan, const Samples& difference, int32_t cost) {
  const int n = 1 << plan.records[0].logm;
  std::vector<double> block(difference.begin(), difference.begin() + n);
  DctWorkspace workspace;
  cost += QuantiseBlock(block.data(), plan.TK.data(), plan.records[0].logm, plan.CB.data(), workspace);
  cost -= plan.records[0].kind == kZeroRecord ? 8 : 24;
  plan.records[0].kind = kTransformRecord;
  plan.records[0].value = 0;
  return cost;
}

struct VectorCase {
  const char* name;
  const char* input;
  int channels;
  int depth;
};

// Samples [start, start + length) of a channel, zero beyond its end.
Samples Frame(const Samples& channel, size_t start, int length) {
  Samples frame(length, 0);
  for (int i = 0; i < length && start + i < channel.size(); ++i) frame[i] = channel[start + i];
  return frame;
}

void CheckVector(const VectorCase& c) {
  const std::vector<uint8_t> stream = test::ReadFileBytes(test::DataPath(std::string("vectors/") + c.name + ".zev"));
  std::vector<Samples> input;
  for (int ch = 0; ch < c.channels; ++ch) {
    input.push_back(test::ReadChannel(test::DataPath(std::string("vectors/") + c.input), c.channels, ch));
  }
  StreamChecker checker(stream);
  checker.Byte();
  const int flags = checker.Byte();
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count = count << 8 | static_cast<uint32_t>(checker.Byte());
  const bool joint = (flags & 0x08) != 0;
  const int N = 128 << (flags & 7);
  const uint32_t frames = (count + N - 1) / N, rem = count % N;

  BlockPlanner planner;
  ChannelPlan plan, trial;
  Samples difference(N);
  for (uint32_t f = 0; f < frames; ++f) {
    int Nf = N, depth = c.depth;
    if (f + 1 == frames && rem != 0 && depth > 1) {
      depth = 1;
      Nf = rem <= uint32_t(N / 4) ? N / 4 : rem <= uint32_t(N / 2) ? N / 2 : N;
    }
    const std::string where = std::string(c.name) + " frame " + std::to_string(f);
    const Samples x = Frame(input[0], size_t{f} * N, Nf);
    planner.PlanFrame(Nf, depth, x.data(), plan);
    checker.ExpectRecords(plan, -128, where + " channel 1");
    if (::testing::Test::HasFatalFailure()) return;
    if (c.channels == 1) continue;

    const Samples y = Frame(input[1], size_t{f} * N, Nf);
    int lag = joint ? PredictChannel(Nf, x.data(), y.data(), difference.data()) : -128;
    const int32_t costA = planner.PlanFrame(Nf, depth, y.data(), plan);
    if (lag != -128) {
      int32_t costB = planner.PlanFrame(Nf, depth, difference.data(), trial);
      if (!HasTransform(trial)) costB = ForceTransform(trial, difference, costB);
      if (costB < costA - 8) {
        std::swap(plan, trial);
      } else {
        lag = -128;
      }
    }
    checker.ExpectRecords(plan, lag, where + " channel 2");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Conformance, PlansAndLagsMatchTheVectorStreams) {
  const VectorCase cases[] = {
      {"moh", "moh.raw", 1, 3},
      {"moh-a1-b128", "moh.raw", 1, 1},
      {"moh-a2-b512", "moh.raw", 1, 2},
      {"moh-a3-b1024", "moh.raw", 1, 3},
      {"moh-b4096", "moh.raw", 1, 3},
      {"click", "click.raw", 1, 3},
      {"click-a1", "click.raw", 1, 1},
      {"flatband-a1-b4096", "flatband.raw", 1, 1},
      {"silence-dc", "silence-dc.raw", 1, 3},
      {"rem600", "rem600.raw", 1, 3},
      {"orchestra-c2j-a3-b1024", "orchestra.raw", 2, 3},
      {"orchestra-c2j-a2-b4096", "orchestra.raw", 2, 2},
      {"drums-c2j-b512", "drums.raw", 2, 3},
      {"lagged-c2j", "lagged.raw", 2, 3},
      {"inverted-c2j", "inverted.raw", 2, 3},
      {"identical-c2j", "identical.raw", 2, 3},
      {"noise-c2j", "noise.raw", 2, 3},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CheckVector(c);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zevo
