// The model's cumulative counts in aligned groups of 16 entries, the unit
// of the coder's vector loops (count_loops.h).
#pragma once

#include <cstdint>
#include <vector>

namespace zevo {

constexpr int kCountGroupSize = 16;

class CountGroups {
 public:
  // Room for entries [0, count), every entry zero up to whole groups.
  void Reset(int count);
  int16_t* Data() { return groups_.data()->entries; }
  const int16_t* Data() const { return groups_.data()->entries; }
  int GroupCount() const { return groupCount_; }

 private:
  struct alignas(32) Group {
    int16_t entries[kCountGroupSize];
  };
  std::vector<Group> groups_;
  int groupCount_ = 0;
};

}  // namespace zevo
