/*
 * Unpacks one stream frame by frame: FrameReader parses the records, FrameReconstructor turns them
 * into PCM bytes, and the sink takes these in stream order. The header is read and checked before
 * either is built from it, and the saved bytes are copied before the first frame because they lie
 * between header and records.
 */
#include "codec/decoder.h"

#include <vector>

#include "codec/frame_decoder.h"
#include "codec/progress.h"
#include "codec/stream_format.h"
#include "common/fatal.h"

namespace zevo {

namespace {

void PrintVersionReport(const StreamHeader& header, std::FILE* console) {
  if (console == nullptr) return;
  // The version is stored in tenths below the platform bit: 0x90 leaves 16, printed as 1.6.
  const int version = header.formatVersion & ~kPlatformBit;
  std::fprintf(console, "\nZEVO file version : %.1f %s", version * 0.1, PlatformName(header.formatVersion));
  std::fprintf(console, "\naudio data type   : %s%ld samples %s", (header.flags & kStereoFlag) ? "2 x " : "",
               static_cast<long>(header.sampleCount), (header.flags & kEightBitFlag) ? "(8 bit)" : "(16 bit)");
}

}  // namespace

void DecodeStream(ByteSource& input, ByteSink& output, bool swap, std::FILE* console) {
  const StreamHeader header = ReadStreamHeader(input);
  CheckStreamHeader(header);
  PrintVersionReport(header, console);
  FrameReader reader(header, input);
  FrameReconstructor rebuilder(header, swap);
  if (header.flags & kSavedBytesFlag) CopySavedBytes(input, output);

  Progress progress(console);
  progress.Start("decoding");
  CodedFrame frame;
  std::vector<uint8_t> pcm;
  // Also the records read before a fault: what they hold is written.
  const auto writeFrame = [&] {
    rebuilder.Reconstruct(frame, pcm);
    output.Write(pcm.data(), pcm.size());
    for (const CodedRecord& record : frame.records) progress.Update(record.done, reader.TotalSamples());
  };
  try {
    while (reader.ReadFrame(frame)) writeFrame();
  } catch (const FatalError&) {
    writeFrame();
    throw;
  }
  // Not reached after a fault; the caller then has to flush what the sink still buffers.
  output.Flush();
}

}  // namespace zevo
