// The default frame coder against the conformance vectors, frame by frame:
// each vector's input read into frames as the encoder reads them and coded
// by StandardFrameCoder must give the vector stream's bytes, every frame in
// place. A difference names the frame, the channel and the record where it
// starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "encode/frame_encoder.h"
#include "encode/frame_input.h"
#include "encode/sample_count.h"
#include "encode/settings.h"
#include "entropy/block_payload.h"
#include "format/format.h"
#include "format/stream_header.h"
#include "test_support.h"

namespace zevo {
namespace {

using test::VectorCase;

// The vectors of raw input (those of WAV files go through EncodeWav,
// which only sets options from the header).
std::vector<VectorCase> RawCases() {
  std::vector<VectorCase> cases;
  for (const VectorCase& c : test::LoadVectorCases()) {
    if (c.options.empty() || c.options[0] != "-w") cases.push_back(c);
  }
  return cases;
}

EncoderOptions Parse(const std::vector<std::string>& words) {
  EncoderOptions o;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const auto value = [&] { return std::stoi(words.at(++i)); };
    if (w == "-a") o.adaptationDepth = value();
    else if (w == "-b") o.blockLength = value();
    else if (w == "-c") o.channels = value();
    else if (w == "-d") o.discardBytes = value();
    else if (w == "-m") o.monoChannel = value();
    else if (w == "-n") o.sampleCount = value();
    else if (w == "-q") o.eightBit = value();
    else if (w == "-u") o.savedBytes = value();
    else if (w == "-j") o.jointStereo = 1;
    else if (w == "-s") o.swapBytes = 1;
    else ADD_FAILURE() << "option " << w;
  }
  return o;
}

// Where each record of a frame starts in bytes, from the frame's start,
// and where the frame ends: its records read channel by channel until they
// cover Nf samples, and the channel of each.
struct FrameLayout {
  std::vector<size_t> starts;
  std::vector<int> channelOf;
  size_t end = 0;
};

FrameLayout ReadLayout(std::span<const uint8_t> bytes, int Nf, int channels) {
  MemorySource source(bytes);
  PayloadWorkspace payload;
  std::vector<int16_t> residuals;
  std::vector<int32_t> TK, dCB;
  std::vector<int8_t> CB;
  FrameLayout layout;
  for (int channel = 1; channel <= channels; ++channel) {
    for (int covered = 0; covered < Nf;) {
      layout.starts.push_back(source.Position());
      layout.channelOf.push_back(channel);
      const int type = source.ReadByte();
      if (type < 0) return layout;
      const int kind = type >> 6, logm = kMinLogm + (type & 7), n = 1 << logm;
      if (kind == kConstantRecord) ReadConstantValue(source);
      if (kind == kPredictedRecord) source.ReadByte();
      if (kind >= kTransformRecord) {
        residuals.resize(n);
        TK.resize(n);
        dCB.resize(n / kBandSize);
        CB.resize(n / kBandSize);
        ReadBlockPayload(logm, residuals.data(), CB.data(), dCB.data(), TK.data(), source, payload);
      }
      covered += n;
    }
  }
  layout.end = source.Position();
  return layout;
}

// The first byte where the coded frame and the vector's differ, and the
// record of the vector's frame that holds it.
std::string FirstDifference(const std::vector<uint8_t>& coded, std::span<const uint8_t> expected,
                            const FrameLayout& layout) {
  size_t at = 0;
  while (at < coded.size() && at < layout.end && coded[at] == expected[at]) ++at;
  if (at == coded.size() && at == layout.end) return "";
  size_t record = 0;
  while (record + 1 < layout.starts.size() && layout.starts[record + 1] <= at) ++record;
  int inChannel = 0;
  for (size_t r = 0; r < record; ++r) inChannel += layout.channelOf[r] == layout.channelOf[record];
  return "channel " + std::to_string(layout.channelOf[record]) + ", record " + std::to_string(inChannel) +
         " (frame bytes " + std::to_string(layout.starts[record]) + "..): first difference at frame byte " +
         std::to_string(at) + " of " + std::to_string(coded.size()) + " coded, " + std::to_string(layout.end) +
         " in the vector";
}

void CheckVector(const VectorCase& c) {
  const std::vector<uint8_t> input = test::ReadFileBytes(test::DataPath("vectors/" + c.input));
  const std::vector<uint8_t> stream = test::ReadFileBytes(test::DataPath("vectors/" + c.name + ".zev"));
  const Settings s = ValidateOptions(Parse(c.options));
  MemorySource source(input);
  const int64_t n = s.sampleCount != 0 ? s.sampleCount : CountSamples(s, source);
  PassBytes(source, static_cast<uint64_t>(s.skip), nullptr);

  MemorySource vector(stream);
  const StreamHeader header = ReadStreamHeader(vector);
  ASSERT_EQ(header.flags, s.flags);
  ASSERT_EQ(header.sampleCount, n);
  if (header.flags & kSavedBytesFlag) ReadSavedBytes(vector);
  size_t offset = vector.Position();

  FrameInput frames(s, n, source);
  FrameSamples frame;
  frames.Prepare(frame);
  StandardFrameCoder coder(s.mode, s.N);
  FrameBytes coded;
  for (int64_t f = 0; f < frames.Frames(); ++f) {
    frames.Read(f, frame);
    coded.Clear();
    coder.CodeFrame(frame, coded);
    const std::span<const uint8_t> expected = std::span<const uint8_t>(stream).subspan(offset);
    const FrameLayout layout = ReadLayout(expected, frame.Nf, s.CodedChannels());
    const std::string difference = FirstDifference(coded.Data(), expected, layout);
    ASSERT_EQ(difference, "") << "frame " << f << " of " << frames.Frames();
    offset += layout.end;
  }
  EXPECT_EQ(offset, stream.size()) << "bytes after the last frame";
}

TEST(Conformance, TheDefaultFrameCoderWritesEveryFrameOfTheVectorStreams) {
  const std::vector<VectorCase> cases = RawCases();
  EXPECT_GE(cases.size(), 40u);
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CheckVector(c);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zevo
