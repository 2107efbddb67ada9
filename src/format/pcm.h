// Conversion between PCM sample files and per-channel 16-bit sample buffers:
// 16-bit signed little-endian, 16-bit byte-swapped, 8-bit unsigned (coded as
// the byte minus 128); stereo interleaved. Reading and writing are exact
// inverses. Reading takes the caller's byte scratch buff, grown as needed;
// writing appends to a byte buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"

namespace zevo {

void SwapBytes16(int16_t* buffer, int count);

// Each reads count samples per channel and returns how many whole samples
// per channel the input held; the samples past the end of a short input
// are 0.
int ReadMono16(int16_t* channel, int count, bool swap, std::vector<uint8_t>& buff, ByteSource& input);
int ReadMono8(int16_t* channel, int count, std::vector<uint8_t>& AWb, ByteSource& input);
int ReadStereo16(int16_t* channel1, int16_t* channel2, int count, bool swap, std::vector<uint8_t>& buff,
                 ByteSource& input);
int ReadStereo8(int16_t* channel1, int16_t* channel2, int count, std::vector<uint8_t>& AWb, ByteSource& input);

// Each appends count samples per channel to out.
void WriteMono16(const int16_t* channel, int count, bool swap, std::vector<uint8_t>& out);
void WriteMono8(const int16_t* channel, int count, std::vector<uint8_t>& out);
void WriteStereo16(const int16_t* channel1, const int16_t* channel2, int count, bool swap,
                   std::vector<uint8_t>& out);
void WriteStereo8(const int16_t* channel1, const int16_t* channel2, int count, std::vector<uint8_t>& out);

}  // namespace zevo
