// The stream driver: the header, the bytes before the samples, the frames,
// the statistics. Each concern is a unit of its own: the settings
// (settings.h), the sample count (sample_count.h), the frames' input
// (frame_input.h), their coding on one thread or many (frame_scheduler.h),
// the statistics (statistics.h); -e's frame-length trial is -e's
// (extra/frame_length_trial.h).
#include "encode/encoder.h"

#include <optional>

#include "encode/extra/frame_length_trial.h"
#include "encode/frame_scheduler.h"
#include "encode/sample_count.h"
#include "encode/settings.h"
#include "encode/statistics.h"
#include "encode/stream_checks.h"
#include "format/format.h"
#include "format/stream_header.h"

namespace zevo {

namespace {

// The header and the saved bytes (or the discarded bytes skipped), into
// the stream's first segment.
void WriteLeadingBytes(const Settings& s, int64_t n, int64_t skip, ByteSource& input, ByteSink& output,
                       StreamChecks& checks) {
  MemorySink leading;
  StreamHeader header;
  header.flags = s.flags;
  header.sampleCount = static_cast<uint32_t>(n);
  WriteStreamHeader(header, leading);
  if (s.savedBytes != 0) {
    uint8_t bytes[kMaxSavedBytes];
    const size_t got = input.Read(bytes, static_cast<size_t>(s.savedBytes));
    if (got != static_cast<size_t>(s.savedBytes)) SavedBytesMissing(got, s.savedBytes);
    WriteSavedBytes(bytes, s.savedBytes, leading);
  } else {
    // Fewer only at the end of the input, with -n: the samples are then all missing.
    PassBytes(input, static_cast<uint64_t>(skip), nullptr);
  }
  leading.Flush();
  checks.AddBytes(leading.Data().data(), leading.Data().size());
  output.Write(leading.Data().data(), leading.Data().size());
}

}  // namespace

EncodeReport EncodeStream(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console) {
  Settings s = ValidateOptions(options);
  const int64_t n = s.sampleCount != 0 ? s.sampleCount : CountSamples(s, input);
  int64_t skip = s.skip;  // discarded bytes still to be read
  std::optional<FrameLengthTrial> trial;
  if (s.chooseN) trial.emplace(s, n, input, skip);
  ByteSource& source = trial ? trial->Input() : input;
  StreamChecks checks(s);
  WriteLeadingBytes(s, n, skip, source, output, checks);
  const FramesCoded coded = EncodeFrames(s, n, source, output, console, &checks);
  return {coded.samplesRead, coded.workers, n, s.bytesPerSample, s.CodedChannels(), s.savedBytes, checks.Finish()};
}

void WriteStreamEnd(const EncodeReport& report, const EncoderOptions& options, ByteSink& output, std::FILE* console) {
  if (options.plain == 0) {
    const std::vector<uint8_t> block = MakeIntegrityBlock(report.checks);
    output.Write(block.data(), block.size());
  }
  output.Flush();
  PrintStatistics(console, report, output.Position());
}

}  // namespace zevo
