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
#include "format/format.h"
#include "format/stream_header.h"

namespace zevo {

namespace {

void CopyOrSkipLeadingBytes(int savedBytes, int64_t skip, ByteSource& input, ByteSink& output) {
  if (savedBytes != 0) {
    uint8_t bytes[kMaxSavedBytes];
    const size_t got = input.Read(bytes, static_cast<size_t>(savedBytes));
    if (got != static_cast<size_t>(savedBytes)) SavedBytesMissing(got, savedBytes);
    WriteSavedBytes(bytes, savedBytes, output);
    return;
  }
  // Fewer only at the end of the input, with -n: the samples are then all missing.
  PassBytes(input, static_cast<uint64_t>(skip), nullptr);
}

}  // namespace

EncodeReport EncodeStream(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console) {
  Settings s = ValidateOptions(options);
  const int64_t n = s.sampleCount != 0 ? s.sampleCount : CountSamples(s, input);
  int64_t skip = s.skip;  // discarded bytes still to be read
  std::optional<FrameLengthTrial> trial;
  if (s.chooseN) trial.emplace(s, n, input, skip);
  ByteSource& source = trial ? trial->Input() : input;
  StreamHeader header;
  header.flags = s.flags;
  header.sampleCount = static_cast<uint32_t>(n);
  WriteStreamHeader(header, output);
  CopyOrSkipLeadingBytes(s.savedBytes, skip, source, output);

  const FramesCoded coded = EncodeFrames(s, n, source, output, console);
  output.Flush();
  PrintStatistics(console, s, n, coded.samplesRead, output.Position());
  return {coded.samplesRead, coded.workers};
}

}  // namespace zevo
