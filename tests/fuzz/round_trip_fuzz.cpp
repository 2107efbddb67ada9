// Arbitrary bytes as PCM, compressed with options taken from the first
// three bytes and extracted again: the result must be the input exactly.
// The bytes after the first three are also the chunks of a WAV file (after
// RIFF, a length and WAVE) coded with -w: refused with a message, or back
// byte for byte.
//   byte 0: channel mode (mono, stereo, joint stereo, stereo coding only
//           channel 1, only channel 2)
//   byte 1: bits 0-1 adaptation depth (0 = default), bit 2 8-bit samples,
//           bit 3 byte-swapped samples, bits 4-7 saved bytes
//   byte 2: block length, 128 << (value % 6), raised to 512 when adaptive;
//           bit 7 -e, then with bit 6 no block length (-e chooses it)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/fatal.h"
#include "decode/decoder.h"
#include "encode/encoder.h"
#include "encode/file_encoder.h"
#include "encode/wav_input.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "round trip: %s%s\n", what, detail.c_str());
  std::abort();
}

void WavRoundTrip(std::span<const uint8_t> chunks) {
  using namespace zevo;
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  wav.insert(wav.end(), chunks.begin(), chunks.end());
  MemorySource wavSource(wav);
  MemorySink stream;
  try {
    EncodeWav(wavSource, stream, {}, nullptr);
    stream.Flush();
  } catch (const FatalError&) {
    return;  // not a WAV file that can be coded
  }
  MemorySource streamSource(stream.Data());
  MemorySink restored;
  try {
    DecodeStream(streamSource, restored, {false}, nullptr);
    restored.Flush();
  } catch (const FatalError& e) {
    Fail("the decoder refused the WAV encoder's stream:", e.Text());
  }
  if (restored.Data() != wav) Fail("the restored WAV file differs from the input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  if (size < 3) return 0;
  const int mode = data[0] % 5;
  const int depth = data[1] & 3;
  const bool eightBit = (data[1] >> 2) & 1;
  const bool swap = (data[1] >> 3) & 1;
  const int saved = data[1] >> 4;
  int blockLength = 128 << (data[2] % 6);
  if (depth != 1 && blockLength < 512) blockLength = 512;
  const bool extra = (data[2] & 0x80) != 0;
  if (extra && (data[2] & 0x40) != 0) blockLength = 0;

  EncoderOptions options;
  options.adaptationDepth = depth;
  options.blockLength = blockLength;
  options.extra = extra;
  options.eightBit = eightBit;
  options.swapBytes = swap;
  options.savedBytes = saved;
  if (mode > 0) options.channels = 2;
  if (mode == 2) options.jointStereo = 1;
  if (mode >= 3) options.monoChannel = mode - 2;

  // Whole samples only: the encoder refuses a partial one.
  const size_t sampleBytes = (eightBit ? 1 : 2) * (mode > 0 ? 2 : 1);
  std::span<const uint8_t> pcm(data + 3, size - 3);
  WavRoundTrip(pcm);
  if (pcm.size() < static_cast<size_t>(saved)) return 0;
  pcm = pcm.first(saved + (pcm.size() - saved) / sampleBytes * sampleBytes);

  MemorySource pcmSource(pcm);
  MemorySink stream;
  try {
    EncodeFile(pcmSource, stream, options, false, nullptr);
    stream.Flush();
  } catch (const FatalError& e) {
    Fail("the encoder refused a valid input:", e.Text());
  }
  MemorySource streamSource(stream.Data());
  MemorySink restored;
  try {
    DecodeStream(streamSource, restored, {swap}, nullptr);
    restored.Flush();
  } catch (const FatalError& e) {
    Fail("the decoder refused the encoder's stream:", e.Text());
  }

  // Coding one channel of a stereo input restores just that channel.
  std::vector<uint8_t> expected(pcm.begin(), pcm.begin() + saved);
  if (mode < 3) {
    expected.insert(expected.end(), pcm.begin() + saved, pcm.end());
  } else {
    const size_t width = sampleBytes / 2;
    const size_t offset = mode == 3 ? 0 : width;
    for (size_t i = saved; i < pcm.size(); i += sampleBytes) {
      expected.insert(expected.end(), pcm.begin() + i + offset, pcm.begin() + i + offset + width);
    }
  }
  if (restored.Data() != expected) Fail("the restored samples differ from the input");
  return 0;
}
