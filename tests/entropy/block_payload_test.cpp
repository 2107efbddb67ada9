/*
 * Round-trips block payloads in memory and checks both the bytes the writer produces and the
 * errors the reader raises. A Record is filled by hand, by QuietRecord or by RandomRecord, and
 * WriteBlockPayload turns it into a type byte, an optional lag byte, a range byte, the coded
 * residuals and then the band bits. The reader starts at the range byte, so a test has to take the
 * type and lag bytes off the source before it calls ReadPayload. Random tests use fixed seeds, and
 * several records may share one sink and one workspace.
 */
#include "entropy/block_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "entropy/band_codes.h"
#include "entropy/bit_io.h"
#include "entropy_support.h"
#include "format/format.h"

namespace zevo {
namespace {

using test::CatchFatal;
using test::PackBits;
using test::StdoutMessage;

struct Record {
  int logm = 7;
  // kNoLag gives a one-byte head; another lag sets bit 0x40 of the type byte and adds a second
  // byte.
  int lag = kNoLag;
  std::vector<int16_t> residuals;
  // One code per 32 entries of TK, so its size must stay Size() / 32.
  std::vector<int8_t> CB;
  std::vector<int32_t> TK;

  int Size() const { return 1 << logm; }
  // The writer takes this count as an argument and it affects the choice of residual model, so it
  // has to match the residuals exactly.
  int NonzeroCount() const {
    return static_cast<int>(std::count_if(residuals.begin(), residuals.end(), [](int16_t r) { return r != 0; }));
  }
};

Record QuietRecord(int logm) {
  Record record;
  record.logm = logm;
  record.residuals.assign(record.Size(), 0);
  // Code -3 marks a band whose 32 values are all zero and take no bits, so it agrees with the
  // zeroed TK.
  record.CB.assign(record.Size() / 32, -3);
  record.TK.assign(record.Size(), 0);
  return record;
}

// Laplacian-like residuals reaching exactly M, and bands of every code.
Record RandomRecord(std::mt19937& random, int logm, int M, int lag) {
  Record record = QuietRecord(logm);
  record.lag = lag;
  // The parameter runs from 0.1 (wide) to 0.8 (mostly zeros), so records fall on both sides of the
  // model choice.
  std::geometric_distribution<int> residual(0.1 + 0.8 * (random() % 8) / 8.0);
  for (int16_t& r : record.residuals) {
    r = static_cast<int16_t>(std::min(M, residual(random)));
    if (random() % 2 != 0) r = static_cast<int16_t>(-r);
  }
  // Done after the loop so that nothing overwrites it: at least one residual is M or -M, which
  // fixes the largest magnitude at M.
  if (M > 0) record.residuals[random() % record.Size()] = static_cast<int16_t>(random() % 2 != 0 ? M : -M);
  for (size_t b = 0; b < record.CB.size(); ++b) {
    // Codes run from -3 to 12.
    const int k = static_cast<int>(random() % 16) - 3;
    record.CB[b] = static_cast<int8_t>(k);
    // The parameter is 2^-(k+1), so magnitudes grow with the code: k = 3 gives 1/16 and a mean of
    // 15.
    std::geometric_distribution<int> magnitude(1.0 / (1 << std::max(k, 0)) / 2);
    for (size_t i = 32 * b; i < 32 * b + 32; ++i) {
      // Values of a -3 band have to stay zero, since the payload holds no bits for them.
      if (k == -3) continue;
      // Codes -2 and -1 get only -1, 0 and 1.
      const int value = k < 0 ? static_cast<int>(random() % 3) - 1 : magnitude(random);
      record.TK[i] = random() % 2 != 0 ? value : -value;
    }
  }
  return record;
}

// Does not flush, so that records can follow one another in the same sink; callers flush before
// they take the data.
void Write(const Record& record, ByteSink& sink, PayloadWorkspace& workspace) {
  WriteBlockPayload(record.logm, record.residuals.data(), record.CB.data(), record.TK.data(),
                    record.NonzeroCount(), record.lag, sink, workspace);
}

std::vector<uint8_t> Written(const Record& record) {
  MemorySink sink;
  PayloadWorkspace workspace;
  Write(record, sink, workspace);
  sink.Flush();
  return sink.Data();
}

// The payload after the type byte and any lag byte, as the driver reads it.
Record ReadPayload(int logm, ByteSource& source, PayloadWorkspace& workspace) {
  // The size comes from the caller because it is in the type byte, already consumed. The lag stays
  // kNoLag whatever the head said.
  Record record = QuietRecord(logm);
  std::vector<int32_t> dCB(record.CB.size());
  ReadBlockPayload(logm, record.residuals.data(), record.CB.data(), dCB.data(), record.TK.data(), source,
                   workspace);
  return record;
}

// Leaves out the lag, which belongs to the head and which ReadPayload cannot know.
void ExpectSameRecord(const Record& read, const Record& written) {
  EXPECT_EQ(read.residuals, written.residuals);
  EXPECT_EQ(read.CB, written.CB);
  EXPECT_EQ(read.TK, written.TK);
}

TEST(BlockPayload, RecordHeads) {
  struct Case {
    int logm;
    int lag;
    std::vector<uint8_t> head;
  };
  // The low bits of the type byte hold logm - 7 and 0x80 marks a coded record: logm 11 gives 0x84,
  // or 0xC4 with a lag. The lag is a two's complement byte, so -3 is 0xFD.
  const Case cases[] = {
      {11, kNoLag, {0x84}}, {11, -3, {0xC4, 0xFD}}, {7, kNoLag, {0x80}}, {12, 20, {0xC5, 0x14}}};
  for (const Case& c : cases) {
    Record record = QuietRecord(c.logm);
    record.lag = c.lag;
    const std::vector<uint8_t> bytes = Written(record);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.head.size()), c.head);
  }
}

// Silence: range byte 0x80, the one-byte section 0x02, then N/32 - 1 zero
// differences and 11110 for the last band.
TEST(BlockPayload, QuietRecordBytes) {
  EXPECT_EQ(Written(QuietRecord(7)), (std::vector<uint8_t>{0x80, 0x80, 0x02, 0x1E}));
  for (int logm = 8; logm <= 12; ++logm) {
    // 121 + logm is 0x80 + (logm - 7).
    std::vector<uint8_t> expected = {static_cast<uint8_t>(121 + logm), 0x80, 0x02};
    const std::vector<uint8_t> bits = PackBits(std::string((1 << logm) / 32 - 1, '0') + "11110");
    expected.insert(expected.end(), bits.begin(), bits.end());
    EXPECT_EQ(Written(QuietRecord(logm)), expected) << "logm " << logm;
  }
}

TEST(BlockPayload, ModelChoice) {
  struct Case {
    int M;
    int nonzero;
    uint8_t rangeByte;
  };
  // Bit 0x80 of the range byte means the adaptive model and the low six bits are M. With 128
  // residuals the fixed model takes over between 76 and 77 nonzero ones, but not for M = 2, even
  // with all 128 nonzero: its centre of seven counts needs M of at least 3.
  const Case cases[] = {{2, 128, 0x82}, {3, 76, 0x83}, {3, 77, 0x03}, {31, 77, 0x1F}, {31, 76, 0x9F}};
  for (const Case& c : cases) {
    Record record = QuietRecord(7);
    // Even places hold M and odd ones run from -1 down to -M, so none of the first c.nonzero
    // residuals is zero and the largest magnitude is M.
    for (int i = 0; i < c.nonzero; ++i) record.residuals[i] = static_cast<int16_t>(i % 2 != 0 ? -1 - i % c.M : c.M);
    MemorySink sink;
    PayloadWorkspace workspace;
    Write(record, sink, workspace);
    sink.Flush();
    EXPECT_EQ(sink.Data()[1], c.rangeByte) << "M " << c.M << " nonzero " << c.nonzero;
    if (c.rangeByte == 0x03) {
      EXPECT_EQ(workspace.model.Frequency(), (std::vector<int16_t>{14, 82, 236, 335, 236, 82, 14}));
    }
    MemorySource source(sink.Data());
    source.ReadByte();
    ExpectSameRecord(ReadPayload(7, source, workspace), record);
  }
}

TEST(BlockPayload, ResidualBeyondThirtyOneIsACodingError) {
  for (int lag : {kNoLag, 5}) {
    for (int16_t residual : {32, -32}) {
      Record record = QuietRecord(7);
      record.lag = lag;
      record.residuals[9] = residual;
      MemorySink sink;
      PayloadWorkspace workspace;
      // The range is found bad after the type and lag bytes are out but before the range byte.
      const FatalError error = CatchFatal([&] { Write(record, sink, workspace); });
      EXPECT_EQ(error.Text(), StdoutMessage("coding error, program terminated"));
      EXPECT_EQ(sink.Position(), lag == kNoLag ? 1u : 2u);  // only the head went out
    }
  }
}

TEST(BlockPayload, BandParameterDifferences) {
  Record record = QuietRecord(7);
  // Each difference is the next code minus this one, and the last band is taken against -1: 3 - 5
  // = -2, -3 - 3 = -6, 0, and -1 + 3 = 2. A positive v is coded as 2v ones and a 0, a negative one
  // as 2|v| - 1 ones and a 0, so -6 takes eleven ones.
  record.CB = {5, 3, -3, -3};
  const std::vector<uint8_t> bytes = Written(record);
  // Head, range byte and section 0x02, then the 22 bits -2, -6, 0, 2, then
  // the zeros of bands 0 (010000 each) and 1 (0100 each).
  std::string bits = "1110" "111111111110" "0" "11110";
  // A zero takes k + 1 bits in a band of code k: six for code 5, four for code 3. The two -3 bands
  // add nothing.
  for (int i = 0; i < 32; ++i) bits += "010000";
  for (int i = 0; i < 32; ++i) bits += "0100";
  std::vector<uint8_t> expected = {0x80, 0x80, 0x02};
  const std::vector<uint8_t> packed = PackBits(bits);
  expected.insert(expected.end(), packed.begin(), packed.end());
  EXPECT_EQ(bytes, expected);
  MemorySource source(bytes);
  source.ReadByte();
  PayloadWorkspace workspace;
  ExpectSameRecord(ReadPayload(7, source, workspace), record);
}

// Records of every length, with zero records between them, read back
// exactly to the start of the next record.
TEST(BlockPayload, ReaderEndsAtTheNextRecord) {
  std::mt19937 random(5);
  for (int logm = 7; logm <= 12; ++logm) {
    std::vector<Record> records;
    std::vector<uint64_t> ends;
    MemorySink sink;
    PayloadWorkspace workspace;
    for (int i = 0; i < 24; ++i) {
      const int lag = i % 3 == 0 ? static_cast<int>(random() % 41) - 20 : kNoLag;
      records.push_back(RandomRecord(random, logm, static_cast<int>(random() % 32), lag));
      Write(records.back(), sink, workspace);
      // Taken before the zero record's byte, so it is where the reader must stop.
      ends.push_back(sink.Position());
      sink.WriteByte(static_cast<uint8_t>(logm - 7));  // a zero record
    }
    records.push_back(RandomRecord(random, logm, 6, kNoLag));
    Write(records.back(), sink, workspace);
    ends.push_back(sink.Position());
    sink.Flush();

    MemorySource source(sink.Data());
    for (size_t i = 0; i < records.size(); ++i) {
      const int type = source.ReadByte();
      // The second head byte is there only when bit 0x40 is set.
      if ((type & 0x40) != 0) {
        EXPECT_EQ(static_cast<int8_t>(source.ReadByte()), records[i].lag);
      }
      ExpectSameRecord(ReadPayload(logm, source, workspace), records[i]);
      // The residual decoder reads ahead of its section, so the position is right only if the
      // surplus is given back before the band bits are read. Stops the test, as every later record
      // would be read from the wrong place.
      ASSERT_EQ(source.Position(), ends[i]) << "logm " << logm << " record " << i;
      if (i + 1 < records.size()) {
        EXPECT_EQ(source.ReadByte(), logm - 7);
      }
    }
  }
}

// A record whose bit section is one byte, last in the input: the residual
// decoder's read-ahead runs into the end of the input.
TEST(BlockPayload, LastRecordWithReadAheadPastTheEnd) {
  std::mt19937 random(9);
  int metTheEnd = 0;
  for (int logm = 7; logm <= 12; ++logm) {
    for (int trial = 0; trial < 16; ++trial) {
      Record record = RandomRecord(random, logm, static_cast<int>(random() % 32), kNoLag);
      // With every code -3 the band bits come to N/32 + 4: 8 bits at logm 7, 132 at logm 12.
      record.CB.assign(record.CB.size(), -3);
      record.TK.assign(record.TK.size(), 0);
      const std::vector<uint8_t> bytes = Written(record);
      MemorySource source(bytes);
      source.ReadByte();
      PayloadWorkspace workspace;
      ExpectSameRecord(ReadPayload(logm, source, workspace), record);
      EXPECT_EQ(source.Position(), bytes.size());

      // Decode the section on its own to see whether the read-ahead met the end.
      MemorySource section(bytes);
      section.ReadByte();
      const int rangeByte = section.ReadByte();
      const bool fixed = (rangeByte & 0x80) == 0;
      const int16_t centre[] = {14, 82, 236, 335, 236, 82, 14};
      // One count for each residual from -M to M.
      std::vector<int16_t> counts(2 * (rangeByte & 63) + 1, 1);
      // The copy starts at M - 3 so that 335 lands on index M, the symbol of residual 0; for M = 3
      // the seven counts fill the whole model.
      if (fixed) std::copy(centre, centre + 7, counts.begin() + (rangeByte & 63) - 3);
      SymbolModel model;
      model.StartModel(static_cast<int>(counts.size()), counts.data(), !fixed);
      ArithmeticDecoder decoder;
      decoder.StartDecoding(section);
      for (int i = 0; i < record.Size(); ++i) decoder.DecodeSymbol(model);
      metTheEnd += decoder.GarbageBytes() > 0;
    }
  }
  // Longer band sections can give the read-ahead enough bytes, so only some trials need to meet
  // the end.
  EXPECT_GT(metTheEnd, 0);
}

TEST(BlockPayload, RangeByteBitSixIsIgnored) {
  // 0xC0 is 0x80 with bit 0x40 added, and has to read as adaptive with M = 0.
  const std::vector<uint8_t> payload = {0xC0, 0x02, 0x1E};
  MemorySource source(payload);
  PayloadWorkspace workspace;
  ExpectSameRecord(ReadPayload(7, source, workspace), QuietRecord(7));
  EXPECT_EQ(source.Position(), payload.size());
}

// A payload with a silent residual section, the given CB differences and
// then the given bytes' bits.
std::vector<uint8_t> CraftedPayload(const std::vector<int32_t>& dCB, const std::vector<uint8_t>& tail) {
  MemorySink sink;
  sink.WriteByte(0x80);
  sink.WriteByte(0x02);
  BitWriter writer(sink);
  // Takes differences directly, so it can form codes that WriteBlockPayload would not be given.
  WriteBandValues(writer, dCB.data(), 0, static_cast<int>(dCB.size()));
  // The tail follows the last difference without alignment to a byte.
  for (uint8_t byte : tail) writer.PutBits(byte, 8);
  writer.Flush();
  sink.Flush();
  return sink.Data();
}

TEST(BlockPayload, DamagedInput) {
  const char* truncated = "compressed file is truncated, program terminated";
  const char* badRange = "invalid residual range in compressed file, program terminated";
  const char* badCode = "invalid band code in compressed file, program terminated";
  const char* badValue = "invalid band value in compressed file, program terminated";
  struct Case {
    std::vector<uint8_t> payload;
    std::string text;
  };
  // Range bytes 0x00, 0x02 and 0x42 ask for the fixed model with M below 3. Codes are rebuilt from
  // the last band backwards: -1 - 3 = -4, -1 + 33 = 32, and for {-34, 0, 0, 2} three bands of -3
  // and then -3 + 34 = 31.
  const Case cases[] = {
      {{}, StdoutMessage(truncated)},
      {{0x00, 0x02, 0x1E}, StdoutMessage(badRange)},
      {{0x02, 0x02, 0x1E}, StdoutMessage(badRange)},
      {{0x42, 0x02, 0x1E}, StdoutMessage(badRange)},
      {{0x80, 0x02}, StdoutMessage(truncated)},
      {CraftedPayload({0, 0, 0, 3}, {}), StdoutMessage(badCode)},        // CB -4
      {CraftedPayload({0, 0, 0, -33}, {}), StdoutMessage(badCode)},      // CB 32
      {CraftedPayload({-34, 0, 0, 2}, {0xFF}), StdoutMessage(badValue)},  // CB 31, run of 8
      // M = 31, fixed model, no section: the 1-bits past the end decode as
      // the rarest symbol, about 10 bits each.
      {{0x1F}, "ac.cpp:77: error: arithmetic decoder bad input file\n"},
  };
  for (const Case& c : cases) {
    MemorySource source(c.payload);
    PayloadWorkspace workspace;
    EXPECT_EQ(CatchFatal([&] { ReadPayload(7, source, workspace); }).Text(), c.text);
  }
}

// What the payload reader says about damage it finds.
bool IsDamageMessage(const std::string& text) {
  for (const char* message :
       {"compressed file is truncated", "invalid residual range in compressed file",
        "invalid band code in compressed file", "invalid band value in compressed file"}) {
    if (text == StdoutMessage(std::string(message) + ", program terminated")) return true;
  }
  // The arithmetic decoder's error has its own wording and does not go through StdoutMessage.
  return text == "ac.cpp:77: error: arithmetic decoder bad input file\n";
}

// Every cut of a valid record is found out as damage. Random bytes are
// either found out, or they are a record (the format has no check bytes, so
// noise often is one) that, where its residuals are within the writer's
// range, the writer writes and reads back.
TEST(BlockPayload, TruncatedAndNoisyInput) {
  std::mt19937 random(13);
  const Record record = RandomRecord(random, 8, 9, kNoLag);
  const std::vector<uint8_t> bytes = Written(record);
  for (size_t size = 1; size < bytes.size(); ++size) {
    // size counts the type byte, which is skipped here: size 1 leaves an empty payload, and the
    // largest lacks just the last byte.
    MemorySource source(std::span<const uint8_t>(bytes.data() + 1, size - 1));
    PayloadWorkspace workspace;
    const std::string text = CatchFatal([&] { ReadPayload(8, source, workspace); }).Text();
    EXPECT_TRUE(IsDamageMessage(text)) << "size " << size << ": " << text;
  }
  int found = 0;
  int rewritten = 0;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<uint8_t> noise(random() % 3000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const int logm = 7 + static_cast<int>(random() % 6);
    MemorySource source(noise);
    PayloadWorkspace workspace;
    try {
      const Record read = ReadPayload(logm, source, workspace);
      // The range byte has room for M up to 63, while the writer raises a coding error from 32 on,
      // so such records cannot be written back.
      if (std::any_of(read.residuals.begin(), read.residuals.end(), [](int r) { return std::abs(r) > kMaxResidual; })) {
        continue;
      }
      const std::vector<uint8_t> again = Written(read);
      MemorySource back(std::span<const uint8_t>(again.data() + 1, again.size() - 1));
      ExpectSameRecord(ReadPayload(logm, back, workspace), read);
      // ExpectSameRecord only notes a mismatch and goes on; this stops at the first trial that has
      // one.
      ASSERT_FALSE(HasFailure()) << "trial " << trial;
      ++rewritten;
    } catch (const FatalError& error) {
      // An error raised while writing back lands here too, and a coding error then fails the check
      // below.
      ++found;
      ASSERT_TRUE(IsDamageMessage(error.Text())) << "trial " << trial << ": " << error.Text();
    }
  }
  // Of 500: 256 found out, 244 records, 129 of them written back.
  EXPECT_GT(found, 100);
  // The bounds are far below the counts seen because RandomRecord draws from
  // std::geometric_distribution, whose results differ between standard libraries and shift the
  // noise that follows.
  EXPECT_GT(rewritten, 50);
}

}  // namespace
}  // namespace zevo
