// Bytes after the last record: the decoders read ahead into them (the
// arithmetic decoder one or two bytes past its section, the bit reader up
// to eight) and step back, and readers of the audio ignore them. Whatever
// they are, the restored samples are the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec_support.h"
#include "test_support.h"

namespace zevo::test {
namespace {

struct Vector {
  std::string stream, restored;
  bool swap = false;
};

// The conformance vectors (extracted with -s where their line says so) and
// the boundary vectors.
std::vector<Vector> AllVectors() {
  std::vector<Vector> vectors;
  for (const VectorCase& c : LoadVectorCases()) {
    const std::string base = DataPath("vectors/" + c.name);
    vectors.push_back({base + ".zev", base + ".out", std::find(c.extractOptions.begin(), c.extractOptions.end(), "-s") != c.extractOptions.end()});
  }
  for (const char* name : {"half-away", "rotation", "library-trig", "joint"}) {
    const std::string base = DataPath("boundary/") + name;
    vectors.push_back({base + ".zev", base + ".out"});
  }
  return vectors;
}

TEST(TrailingBytes, NeverChangeWhatIsRestored) {
  const std::vector<Vector> vectors = AllVectors();
  ASSERT_GT(vectors.size(), 40u);
  for (const Vector& v : vectors) {
    const std::vector<uint8_t> restored = ReadFileBytes(v.restored);
    for (const uint8_t fill : {0x00, 0xFF, 0x55}) {
      std::vector<uint8_t> stream = ReadFileBytes(v.stream);
      stream.insert(stream.end(), 10, fill);
      EXPECT_TRUE(Decode(stream, v.swap) == restored) << v.stream << " followed by bytes " << int{fill};
    }
  }
}

}  // namespace
}  // namespace zevo::test
