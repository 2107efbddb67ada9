// The confirmation of a record that the steps kept from a moved rounding.
// A moved reconstruction drifts from the exact one by far less than the
// rounding tolerance, so the fallback cannot be reached by real polishing;
// a deliberately perturbed reconstruction reaches it: the residual rounded
// from it disagrees with the exact one, and the confirmation must then
// keep an exact record, its values' own or the fallback, whichever is no
// larger.
#include <gtest/gtest.h>

#include <vector>

#include "encode/extra/cut_search.h"
#include "encode/residual_fit.h"
#include "format/reconstruction.h"
#include "test_support.h"

namespace zevo {
namespace {

constexpr int kLogm = 10, kN = 1 << kLogm;

// The residual and reconstruction of TK, as the decoder forms them.
void ExpectExact(const int16_t* samples, const BlockRecord& record) {
  std::vector<double> rebuilt(kN);
  std::vector<int16_t> residual(kN);
  DctWorkspace dct;
  ComputeResiduals(samples, record.TK.data(), kLogm, rebuilt.data(), dct, residual.data());
  EXPECT_EQ(record.residual, residual);
  ReconstructBlock(record.TK.data(), kLogm, rebuilt.data(), dct);
  EXPECT_EQ(record.reconstruction, rebuilt);
}

// As the steps leave a record: Moved, its residual rounded from the
// reconstruction held, here refined's own moved by shift at every eighth
// sample (a whole step: those samples round differently).
BlockRecord MovedBy(const int16_t* samples, const BlockRecord& refined, double shift) {
  BlockRecord moved = refined;
  std::vector<double> reconstruction = refined.reconstruction;
  for (int t = 0; t < kN; t += 8) reconstruction[t] += shift;
  RoundedMinus(reconstruction.data(), samples, kN, moved.residual.data());
  moved.reconstruction.assign(kN, 0.0);  // stale, as it is after moves
  moved.stage = RecordStage::Moved;
  return moved;
}

class ConfirmStageTest : public testing::Test {
 protected:
  // A block of music whose polished record is smaller than its refined one.
  void SetUp() override {
    music_ = test::ReadChannel(test::DataPath("excerpts/guitar-44k-mono.raw"), 1, 0);
    for (size_t start = 0; start + kN <= music_.size(); start += kN) {
      stages_.estimate.Quick(&music_[start], kLogm, false, refined_);
      stages_.refine.Run(&music_[start], refined_);
      polished_ = refined_;
      stages_.polish.Run(&music_[start], polished_);
      if (refined_.kind == kTransformRecord && polished_.bytes < refined_.bytes) {
        samples_ = &music_[start];
        return;
      }
    }
    FAIL() << "no block the polish shrinks";
  }

  std::vector<int16_t> music_;
  const int16_t* samples_ = nullptr;
  RecordStages stages_;
  ConfirmStage confirm_;
  BlockRecord refined_, polished_;
};

// A moved rounding that was right: the record stays, with the exact
// reconstruction in place of the stale one.
TEST_F(ConfirmStageTest, AnAgreeingRecordKeepsItsValuesAndGetsTheExactReconstruction) {
  BlockRecord record = MovedBy(samples_, refined_, 0.0);
  confirm_.Run(samples_, polished_, record);
  EXPECT_EQ(record.TK, refined_.TK);
  EXPECT_EQ(record.bytes, refined_.bytes);
  ExpectExact(samples_, record);
}

// Disagreeing, with a fallback larger than the exact record of the same
// values or as large: the exact record (the fallback here stands in with
// other values and those sizes).
TEST_F(ConfirmStageTest, ADisagreeingRecordBecomesItsExactRecordWhenThatIsNoLarger) {
  ASSERT_NE(polished_.TK, refined_.TK);
  for (const int32_t more : {1, 0}) {
    SCOPED_TRACE(more);
    BlockRecord fallback = polished_;
    fallback.bytes = refined_.bytes + more;
    BlockRecord record = MovedBy(samples_, refined_, 1.0);
    ASSERT_NE(record.residual, refined_.residual);
    confirm_.Run(samples_, fallback, record);
    EXPECT_EQ(record.TK, refined_.TK);
    EXPECT_EQ(record.bytes, refined_.bytes);
    EXPECT_EQ(record.adaptive, refined_.adaptive);
    ExpectExact(samples_, record);
  }
}

// Disagreeing, with a smaller fallback (the polished record): the fallback.
TEST_F(ConfirmStageTest, ADisagreeingRecordGivesWayToASmallerFallback) {
  BlockRecord record = MovedBy(samples_, refined_, -1.0);
  ASSERT_NE(record.residual, refined_.residual);
  confirm_.Run(samples_, polished_, record);
  EXPECT_EQ(record.TK, polished_.TK);
  EXPECT_EQ(record.CB, polished_.CB);
  EXPECT_EQ(record.bytes, polished_.bytes);
  ExpectExact(samples_, record);
}

}  // namespace
}  // namespace zevo
