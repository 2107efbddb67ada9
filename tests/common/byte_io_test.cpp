#include "common/byte_io.h"

#include <gtest/gtest.h>

#include <numeric>

#include "common/fatal.h"

namespace zevo {
namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> data(n);
  std::iota(data.begin(), data.end(), 0);
  return data;
}

TEST(ByteSource, ReadsAcrossRefillsAndStepsBackOverRecentBytes) {
  const std::vector<uint8_t> data = Counting(10000);
  MemorySource source(data);  // 4096-byte buffer: several refills
  std::vector<uint8_t> got;
  for (int b; (b = source.ReadByte()) >= 0;) {
    got.push_back(static_cast<uint8_t>(b));
    if (got.size() % 4096 == 1 && got.size() > 1) {  // just after a refill
      source.Unread(2);
      EXPECT_EQ(source.ReadByte(), data[got.size() - 2]);
      EXPECT_EQ(source.ReadByte(), data[got.size() - 1]);
    }
  }
  EXPECT_EQ(got, data);
  EXPECT_EQ(source.Position(), data.size());
  EXPECT_EQ(source.ReadByte(), -1);
  source.Unread(ByteSource::kHistory);
  EXPECT_EQ(source.Position(), data.size() - ByteSource::kHistory);
}

TEST(ByteSource, BlockReadsStopShortOnlyAtTheEnd) {
  const std::vector<uint8_t> data = Counting(5000);
  MemorySource source(data);
  std::vector<uint8_t> got(6000);
  EXPECT_EQ(source.Read(got.data(), 100), 100u);
  EXPECT_EQ(source.Read(got.data() + 100, 5900), 4900u);
  got.resize(5000);
  EXPECT_EQ(got, data);
  source.Rewind();
  EXPECT_EQ(source.ReadByte(), 0);
}

TEST(ByteSink, BuffersSmallAndLargeWritesInOrder) {
  const std::vector<uint8_t> data = Counting(20000);
  MemorySink sink;
  sink.WriteByte(data[0]);
  sink.Write(data.data() + 1, 99);
  sink.Write(data.data() + 100, 9900);  // larger than the buffer
  sink.Write(data.data() + 10000, 10000);
  EXPECT_EQ(sink.Position(), 20000u);
  sink.Flush();
  EXPECT_EQ(sink.Data(), data);
}

TEST(FileSink, AFullDiskIsReportedNotIgnored) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  {
    FileSink sink(full);
    sink.WriteByte(1);
    try {
      sink.Flush();
      FAIL() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Status(), 1);
      EXPECT_NE(e.Text().find("error writing the output file"), std::string::npos) << e.Text();
    }
  }
  std::fclose(full);
}

}  // namespace
}  // namespace zevo
