// The conformance vectors: streams made by an independent implementation of
// the format. Compression must write exactly their bytes, and extraction
// must restore exactly their outputs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace zevo::test {
namespace {

class Vectors : public testing::TestWithParam<VectorCase> {};

// The stream that compression writes, with or without -p.
std::vector<uint8_t> Compress(const VectorCase& c, bool plain) {
  const std::string stream = TempPath(c.name + (plain ? ".p.zev" : ".zev"));
  std::vector<std::string> args = c.options;
  if (plain) args.push_back("-p");
  args.push_back(DataPath("vectors/" + c.input));
  args.push_back(stream);
  const RunResult run = RunZevo(args);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return ReadFileBytes(stream);
}

void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << what << ": first difference at offset " << i;
}

// The records are the vector's bytes exactly: with -p nothing follows
// them, by default the integrity block.
TEST_P(Vectors, CompressionWritesTheExactStreamAndExtractionTheExactFile) {
  const VectorCase& c = GetParam();
  const std::string restored = TempPath(c.name + ".out");
  const std::vector<uint8_t> expected = ReadFileBytes(DataPath("vectors/" + c.name + ".zev"));
  ExpectSameBytes(Compress(c, true), expected, "-p");
  const std::vector<uint8_t> checked = Compress(c, false);
  ASSERT_TRUE(EndsWithIntegrityBlock(checked));
  ExpectSameBytes(WithoutIntegrityBlock(checked), expected, "the records");

  std::vector<std::string> args = {"-x"};
  args.insert(args.end(), c.extractOptions.begin(), c.extractOptions.end());
  args.push_back(DataPath("vectors/" + c.name + ".zev"));
  args.push_back(restored);
  const RunResult run = RunZevo(args);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(ReadFileBytes(restored) == ReadFileBytes(DataPath("vectors/" + c.name + ".out")));
}

INSTANTIATE_TEST_SUITE_P(All, Vectors, testing::ValuesIn(LoadVectorCases()),
                         [](const testing::TestParamInfo<VectorCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zevo::test
