#include "encode/verify.h"

#include <algorithm>
#include <vector>

#include "common/crc32.h"
#include "common/fatal.h"
#include "decode/decoder.h"
#include "format/pcm.h"
#include "format/stream_header.h"

namespace zevo {

namespace {

class DigestSink final : public ByteSink {
 public:
  uint64_t bytes = 0;
  uint32_t crc = 0;

 protected:
  void Emit(const uint8_t* data, size_t n) override {
    crc = Crc32(data, n, crc);
    bytes += n;
  }
};

// n samples per channel as the decoder writes them (never byte-swapped:
// the decoder is asked to undo -s).
void WriteExpectedSamples(ByteSource& input, const EncoderOptions& o, uint32_t n, ByteSink& output) {
  constexpr int kPiece = 4096;
  const bool eightBit = o.eightBit != 0;
  const int only = o.channels == 2 ? o.monoChannel : 0;  // 1 or 2: that channel alone
  std::vector<int16_t> one(kPiece), two(kPiece);
  std::vector<uint8_t> in, out;
  for (uint32_t left = n; left > 0;) {
    const int count = static_cast<int>(std::min<uint32_t>(left, kPiece));
    left -= static_cast<uint32_t>(count);
    if (o.channels != 2) {
      eightBit ? ReadMono8(one.data(), count, in, input) : ReadMono16(one.data(), count, false, in, input);
    } else {
      eightBit ? ReadStereo8(one.data(), two.data(), count, in, input)
               : ReadStereo16(one.data(), two.data(), count, false, in, input);
    }
    out.clear();
    if (o.channels == 2 && only != 1 && only != 2) {
      eightBit ? WriteStereo8(one.data(), two.data(), count, out)
               : WriteStereo16(one.data(), two.data(), count, false, out);
    } else {
      const int16_t* channel = only == 2 ? two.data() : one.data();
      eightBit ? WriteMono8(channel, count, out) : WriteMono16(channel, count, false, out);
    }
    output.Write(out.data(), out.size());
  }
}

}  // namespace

Verification VerifyStream(ByteSource& stream, ByteSource& input, const WavCoding& coding) {
  const EncoderOptions& o = coding.options;
  uint8_t header[6];
  if (!stream.ReadAt(0, header, sizeof header)) return {};
  MemorySource headerSource(header);
  const uint32_t n = ReadStreamHeader(headerSource).sampleCount;
  DigestSink expected;
  // A WAV file's own header and the rest of the file after the samples
  // come from the input again, not from what the encoder kept of them.
  if (!coding.ownHeader.empty()) {
    expected.Write(coding.ownHeader.data(), coding.ownHeader.size());
    PassBytes(input, coding.fileHeaderLength, nullptr);
  } else {
    PassBytes(input, coding.chunks ? coding.chunks->before : static_cast<uint64_t>(o.savedBytes), &expected);
  }
  PassBytes(input, static_cast<uint64_t>(o.discardBytes), nullptr);
  WriteExpectedSamples(input, o, n, expected);
  if (coding.chunks) PassBytes(input, UINT64_MAX, &expected);
  expected.Flush();

  DigestSink decoded;
  DecodeStream(stream, decoded, {o.swapBytes != 0, o.threads}, nullptr);  // -T as for the encoding
  decoded.Flush();
  return {decoded.bytes == expected.bytes && decoded.crc == expected.crc, decoded.bytes, decoded.crc};
}

}  // namespace zevo
