#include "encode/file_encoder.h"

namespace zevo {

WavCoding EncodeFile(ByteSource& input, ByteSink& output, const EncoderOptions& options, bool wav,
                     std::FILE* console) {
  WavCoding coding{options, std::nullopt};
  if (wav) {
    coding = EncodeWav(input, output, options, console);
  } else {
    coding.report = EncodeStream(input, output, options, console);
  }
  WriteStreamEnd(coding.report, options, output, console);
  if (coding.chunks && console != nullptr) {
    const WavChunks& chunks = *coding.chunks;
    std::fprintf(console, "\nstored WAV chunks : %llu bytes after the audio (%llu before and %llu after the samples)",
                 static_cast<unsigned long long>(kWavChunksFraming + chunks.before + chunks.after),
                 static_cast<unsigned long long>(chunks.before), static_cast<unsigned long long>(chunks.after));
  }
  return coding;
}

}  // namespace zevo
