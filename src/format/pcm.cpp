/*
 * Converts between interleaved PCM bytes and separate 16-bit channel buffers. Each reader fills
 * the scratch buffer through ReadBytes, which zeroes what a short input leaves, then splits it
 * into channels and returns the number of whole samples. Each writer grows out once through Append
 * and fills the new space in place. Bytes are combined by shifts, so the host's byte order does
 * not matter, and swap exchanges the two bytes of each sample afterwards or beforehand.
 */
#include "format/pcm.h"

#include <cstring>

namespace zevo {

namespace {

// Reads n bytes into buff; a short input leaves the rest 0. Returns the
// bytes read.
size_t ReadBytes(std::vector<uint8_t>& buff, size_t n, ByteSource& input) {
  // Only grows, so one scratch vector can serve calls of different sizes.
  if (buff.size() < n) buff.resize(n);
  const size_t got = input.Read(buff.data(), n);
  // The scratch may still hold bytes of an earlier read, which would otherwise pass for samples.
  std::memset(buff.data() + got, 0, n - got);
  return got;
}

// n more bytes at the end of out.
uint8_t* Append(std::vector<uint8_t>& out, size_t n) {
  const size_t at = out.size();
  out.resize(at + n);
  // The pointer holds only until out is resized again.
  return out.data() + at;
}

int16_t Little16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

void PutLittle16(uint8_t* bytes, int16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// Maps 0..255 to -128..127, with byte 128 as silence.
int16_t FromUnsigned8(uint8_t byte) { return static_cast<int16_t>(byte - 128); }
uint8_t ToUnsigned8(int16_t sample) { return static_cast<uint8_t>(sample + 128); }

}  // namespace

void SwapBytes16(int16_t* buffer, int count) {
  for (int i = 0; i < count; ++i) {
    // Unsigned, so that the right shift brings in zeros and not copies of the sign bit.
    const uint16_t v = static_cast<uint16_t>(buffer[i]);
    buffer[i] = static_cast<int16_t>(static_cast<uint16_t>(v >> 8 | v << 8));
  }
}

int ReadMono16(int16_t* channel, int count, bool swap, std::vector<uint8_t>& buff, ByteSource& input) {
  const size_t got = ReadBytes(buff, 2 * static_cast<size_t>(count), input);
  for (int i = 0; i < count; ++i) channel[i] = Little16(&buff[2 * i]);
  if (swap) SwapBytes16(channel, count);
  // A trailing odd byte is not counted: 5 bytes give 2 samples.
  return static_cast<int>(got / 2);
}

int ReadMono8(int16_t* channel, int count, std::vector<uint8_t>& AWb, ByteSource& input) {
  const size_t got = ReadBytes(AWb, static_cast<size_t>(count), input);
  // The zero fill is not enough here, since a zero byte would convert to -128; samples beyond got
  // are set to 0 explicitly.
  for (int i = 0; i < count; ++i) channel[i] = static_cast<int16_t>(i < static_cast<int>(got) ? FromUnsigned8(AWb[i]) : 0);
  return static_cast<int>(got);
}

int ReadStereo16(int16_t* channel1, int16_t* channel2, int count, bool swap, std::vector<uint8_t>& buff,
                 ByteSource& input) {
  const size_t got = ReadBytes(buff, 4 * static_cast<size_t>(count), input);
  for (int i = 0; i < count; ++i) {
    channel1[i] = Little16(&buff[4 * i]);
    channel2[i] = Little16(&buff[4 * i + 2]);
  }
  if (swap) {
    SwapBytes16(channel1, count);
    SwapBytes16(channel2, count);
  }
  // Only complete four-byte pairs count: 10 bytes give 2.
  return static_cast<int>(got / 4);
}

int ReadStereo8(int16_t* channel1, int16_t* channel2, int count, std::vector<uint8_t>& AWb, ByteSource& input) {
  const size_t got = ReadBytes(AWb, 2 * static_cast<size_t>(count), input);
  for (int i = 0; i < count; ++i) {
    // The channels are tested separately because the input can end between them: with 5 bytes, the
    // third sample has channel 1 but not channel 2, and the return value is 2.
    const bool present1 = 2 * static_cast<size_t>(i) < got;
    const bool present2 = 2 * static_cast<size_t>(i) + 1 < got;
    channel1[i] = present1 ? FromUnsigned8(AWb[2 * i]) : 0;
    channel2[i] = present2 ? FromUnsigned8(AWb[2 * i + 1]) : 0;
  }
  return static_cast<int>(got / 2);
}

void WriteMono16(const int16_t* channel, int count, bool swap, std::vector<uint8_t>& out) {
  uint8_t* bytes = Append(out, 2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int16_t sample = channel[i];
    // Swaps a copy, as the caller's channel is const.
    if (swap) SwapBytes16(&sample, 1);
    PutLittle16(&bytes[2 * i], sample);
  }
}

void WriteMono8(const int16_t* channel, int count, std::vector<uint8_t>& out) {
  uint8_t* bytes = Append(out, static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) bytes[i] = ToUnsigned8(channel[i]);
}

void WriteStereo16(const int16_t* channel1, const int16_t* channel2, int count, bool swap,
                   std::vector<uint8_t>& out) {
  uint8_t* bytes = Append(out, 4 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int16_t pair[2] = {channel1[i], channel2[i]};
    if (swap) SwapBytes16(pair, 2);
    PutLittle16(&bytes[4 * i], pair[0]);
    PutLittle16(&bytes[4 * i + 2], pair[1]);
  }
}

void WriteStereo8(const int16_t* channel1, const int16_t* channel2, int count, std::vector<uint8_t>& out) {
  uint8_t* bytes = Append(out, 2 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    bytes[2 * i] = ToUnsigned8(channel1[i]);
    bytes[2 * i + 1] = ToUnsigned8(channel2[i]);
  }
}

}  // namespace zevo
