#include "common/byte_io.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <thread>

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

// Words of leading bytes in between single bytes: the same sequence, never
// a word that would reach past the buffered bytes, and Unread still steps
// back over the bytes a word took.
TEST(ByteSource, LeadingBytesAreTheNextBytesInOrder) {
  const std::vector<uint8_t> data = Counting(10000);
  MemorySource source(data);  // 4096-byte buffer: words near its end fall back
  std::vector<uint8_t> got;
  int words = 0, refused = 0;
  for (int n = 1; got.size() < data.size(); n = n % 8 + 1) {
    uint64_t word = 0;
    if (source.ReadLeadingBytes(n, word)) {
      ++words;
      for (int i = 0; i < n; ++i) got.push_back(static_cast<uint8_t>(word >> (56 - 8 * i)));
      if (n < 8) {
        EXPECT_EQ(static_cast<uint8_t>(word >> (56 - 8 * n)), data[got.size()]) << "the byte after them";
      } else {
        source.Unread(3);
        got.resize(got.size() - 3);
      }
    } else {
      ++refused;
      const int b = source.ReadByte();
      ASSERT_GE(b, 0);
      got.push_back(static_cast<uint8_t>(b));
    }
    ASSERT_EQ(source.Position(), got.size());
  }
  EXPECT_EQ(got, data);
  EXPECT_EQ(source.ReadByte(), -1);
  EXPECT_GT(words, 1000);
  EXPECT_GT(refused, 2);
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

TEST(FileSource, CountsFromWhereTheFileStoodAndKnowsWhenItCannotSeek) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::vector<uint8_t> data = Counting(3000);
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), file), data.size());
  ASSERT_EQ(std::fseek(file, 1000, SEEK_SET), 0);
  {
    FileSource source(file);
    EXPECT_EQ(source.Remaining(), 2000u);
    EXPECT_EQ(source.ReadByte(), data[1000]);
    EXPECT_EQ(source.Remaining(), 1999u);
    uint8_t tail[4];
    ASSERT_TRUE(source.ReadAt(1996, tail, 4));
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 4), std::vector<uint8_t>(data.end() - 4, data.end()));
    EXPECT_FALSE(source.ReadAt(1997, tail, 4));
    EXPECT_EQ(source.ReadByte(), data[1001]);  // ReadAt left the read position alone
  }
  std::fclose(file);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "abc", 3), 3);
  close(ends[1]);
  std::FILE* readEnd = fdopen(ends[0], "rb");
  {
    FileSource pipeSource(readEnd);
    uint8_t byte;
    EXPECT_EQ(pipeSource.Remaining(), std::nullopt);
    EXPECT_FALSE(pipeSource.ReadAt(0, &byte, 1));
    EXPECT_EQ(pipeSource.ReadByte(), 'a');
  }
  std::fclose(readEnd);
}

// A pipe delivers what it is given across many refills (the writer blocks
// while the pipe is full) but cannot step back to the start; a read error
// of the file ends the run with the system's reason.
TEST(FileSource, PipesThroughManyRefillsAndReadErrors) {
  const std::vector<uint8_t> data = Counting(300000);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    for (size_t done = 0; done < data.size();) {
      const ssize_t n = write(ends[1], data.data() + done, std::min<size_t>(data.size() - done, 7000));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(ends[1]);
  });
  std::FILE* readEnd = fdopen(ends[0], "rb");
  {
    FileSource source(readEnd);
    std::vector<uint8_t> got(data.size() + 10);
    got[0] = static_cast<uint8_t>(source.ReadByte());
    EXPECT_EQ(source.Read(got.data() + 1, got.size() - 1), data.size() - 1);
    got.resize(data.size());
    writer.join();
    EXPECT_EQ(got, data);
    EXPECT_EQ(source.ReadByte(), -1);
    EXPECT_EQ(source.Remaining(), std::nullopt);
    try {
      source.Rewind();
      ADD_FAILURE() << "a pipe rewound";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Status(), 1);
      EXPECT_NE(e.Text().find("error rewinding the input file"), std::string::npos) << e.Text();
    }
  }
  std::fclose(readEnd);

  std::FILE* folder = std::fopen("/", "rb");
  ASSERT_NE(folder, nullptr);
  {
    FileSource source(folder);
    try {
      source.ReadByte();
      ADD_FAILURE() << "a folder read";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Text(), "\nerror reading the input file (" + SystemErrorText(EISDIR) + "), program terminated\n");
    }
  }
  std::fclose(folder);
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

// Words of 0 to 8 leading bytes in between single bytes: the same sequence
// as byte by byte, also where fewer than eight bytes are left in the
// buffer (4096 bytes) and the word goes byte by byte.
TEST(ByteSink, LeadingBytesAreTheBytesOfSingleWrites) {
  const std::vector<uint8_t> data = Counting(100000);
  MemorySink sink;
  size_t done = 0;
  for (int n = 0; done < data.size(); n = (n + 5) % 9) {
    const int count = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), data.size() - done));
    uint64_t word = count < 8 ? ~uint64_t{0} >> (8 * count) : 0;  // below them: bytes not to write
    for (int i = 0; i < count; ++i) word |= uint64_t{data[done + static_cast<size_t>(i)]} << (56 - 8 * i);
    sink.WriteLeadingBytes(word, count);
    done += static_cast<size_t>(count);
    if (done < data.size()) sink.WriteByte(data[done++]);
    ASSERT_EQ(sink.Position(), done);
  }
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

// The write-back hints flush the stream's buffer in between: the bytes must
// still reach the file once each and in order, whatever the piece sizes.
TEST(FileSink, WritingBehindKeepsEveryByteInOrder) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> data = Counting(5'000'000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(data[i] ^ (i >> 8));
  {
    FileSink sink(file, true);
    for (size_t done = 0, piece = 1; done < data.size(); done += piece, piece = piece * 7 % 300'001 + 1) {
      sink.Write(data.data() + done, std::min(piece, data.size() - done));
    }
    sink.Flush();
  }
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  std::vector<uint8_t> got(data.size() + 1);
  EXPECT_EQ(std::fread(got.data(), 1, got.size(), file), data.size());
  got.pop_back();
  EXPECT_EQ(got, data);
  std::fclose(file);
}

}  // namespace
}  // namespace zevo
