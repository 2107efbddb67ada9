// A destination that fails part-way (a full disk, a closed pipe): for every
// byte count at which it fails, coding ends with a FatalError (never an
// abort), the destination holds exactly what was handed over before the
// failure, and the failed sink stays failed, so no byte is sent twice.
#include <gtest/gtest.h>

#include "codec/codec_support.h"
#include "test_support.h"

namespace zevo::test {
namespace {

// Takes the first `limit` bytes, fails the hand-over that goes past them
// (after writing its first part, as a short fwrite does), then accepts
// everything again: only the sink's own memory of the failure can stop a
// second hand-over of the same bytes.
class FailOnceSink final : public ByteSink {
 public:
  explicit FailOnceSink(size_t limit) : ByteSink(64), limit_(limit) {}
  std::vector<uint8_t> received;

 protected:
  void Emit(const uint8_t* data, size_t n) override {
    if (failed_ || received.size() + n <= limit_) {
      received.insert(received.end(), data, data + n);
      return;
    }
    received.insert(received.end(), data, data + (limit_ - received.size()));
    failed_ = true;
    FatalExit("error writing the output file (No space left on device), program terminated");
  }

 private:
  size_t limit_;
  bool failed_ = false;
};

template <typename Coder>
void ExpectCleanFailureAtEveryByte(const std::vector<uint8_t>& complete, Coder code) {
  for (size_t limit = 0; limit < complete.size(); ++limit) {
    FailOnceSink sink(limit);
    const std::string text = FatalText([&] {
      code(sink);
      sink.Flush();
    });
    ASSERT_NE(text.find("error writing the output file"), std::string::npos) << "limit " << limit << ": " << text;
    EXPECT_TRUE(sink.Failed());
    EXPECT_NE(FatalText([&] { sink.Flush(); }), "") << "limit " << limit;
    ASSERT_EQ(sink.received, std::vector<uint8_t>(complete.begin(), complete.begin() + limit)) << "limit " << limit;
  }
}

std::vector<uint8_t> DrumsExcerpt() {
  const std::vector<uint8_t> all = ReadFileBytes(DataPath("excerpts/drums-44k-stereo.raw"));
  return {all.begin() + 400000, all.begin() + 416000};
}

EncoderOptions JointStereo() {
  EncoderOptions o;
  o.channels = 2;
  o.jointStereo = 1;
  o.blockLength = 512;
  return o;
}

TEST(SinkFailure, EncodingEndsCleanlyWhereverTheOutputFails) {
  const std::vector<uint8_t> audio = DrumsExcerpt();
  const std::vector<uint8_t> stream = Encode(audio, JointStereo());
  ExpectCleanFailureAtEveryByte(stream, [&](ByteSink& sink) {
    MemorySource source(audio);
    EncodeFile(source, sink, JointStereo(), false, nullptr);
  });
}

TEST(SinkFailure, ExtractionEndsCleanlyWhereverTheOutputFails) {
  const std::vector<uint8_t> audio = DrumsExcerpt();
  const std::vector<uint8_t> stream = Encode(audio, JointStereo());
  ExpectCleanFailureAtEveryByte(audio, [&](ByteSink& sink) {
    MemorySource source(stream);
    DecodeStream(source, sink, {false}, nullptr);
  });
}

}  // namespace
}  // namespace zevo::test
