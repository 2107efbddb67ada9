#include "entropy/renormalise.h"

#include <gtest/gtest.h>

#include <random>

namespace zevo {
namespace {

// The renormalisation loop of single steps, as format.md describes it.
Renormalisation StepByStep(uint32_t low, uint32_t high) {
  Renormalisation r{0, 0};
  for (;;) {
    if (high < 0x8000 || low >= 0x8000) {
      ++r.shared;
    } else if (low >= 0x4000 && high < 0xC000) {
      ++r.underflow;
      low -= 0x4000;
      high -= 0x4000;
    } else {
      return r;
    }
    low = (low << 1) & 0xFFFF;
    high = ((high << 1) | 1) & 0xFFFF;
  }
}

// Every low with intervals of every width class: the narrowest ones, the
// widths around each power of two, and random ones.
TEST(Renormalisation, BulkCountsMatchTheLoopOfSingleSteps) {
  std::mt19937 random(7);
  for (uint32_t low = 0; low <= 0xFFFF; ++low) {
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
    for (int b = 6; b <= 16; ++b) {
      for (int d = -2; d <= 2; ++d) widths.push_back((1u << b) + static_cast<uint32_t>(d));
    }
    for (int i = 0; i < 20; ++i) widths.push_back(1 + random() % 0x10000);
    for (uint32_t w : widths) {
      const uint32_t high = low + w - 1;
      if (high > 0xFFFF) continue;
      const Renormalisation expected = StepByStep(low, high);
      const Renormalisation bulk = Renormalise(low, high);
      ASSERT_EQ(bulk.shared, expected.shared) << low << " " << high;
      ASSERT_EQ(bulk.underflow, expected.underflow) << low << " " << high;
      ASSERT_EQ(RenormalisationSteps(low, high), expected.Steps()) << low << " " << high;
    }
  }
}

}  // namespace
}  // namespace zevo
