/*
 * Prints the sizes, the compression ratio and the bit rate of a finished compression. Each line
 * starts with its newline, so the last one is left unterminated.
 */
#include "encode/statistics.h"

namespace zevo {

void PrintStatistics(std::FILE* console, const EncodeReport& report, uint64_t compressed) {
  if (console == nullptr) return;
  const int64_t n = report.sampleCount, samplesRead = report.samplesRead;
  const int bytesPerSample = report.bytesPerSample;
  // Only coded channels count: 1000 samples of 2 bytes in 2 channels with 44 saved bytes make
  // 4044.
  const int64_t uncompressed = n * bytesPerSample * report.codedChannels + report.savedBytes;
  std::fprintf(console, "\nprocessed data    : %s%ld samples (%d bit)", report.codedChannels == 2 ? "2 x " : "",
               static_cast<long>(n), 8 * bytesPerSample);
  std::fprintf(console, "\noriginal size     : %ld bytes", static_cast<long>(uncompressed));
  std::fprintf(console, "\ncompressed file   : %ld bytes", static_cast<long>(compressed));
  if (uncompressed == 0) {  // nothing to compare with
    std::fprintf(console, "\ncompression ratio : -\naverage bit rate  : - (no samples)");
  } else {
    std::fprintf(console, "\ncompression ratio : %.3f",
                 static_cast<double>(uncompressed) / static_cast<double>(compressed));
    // Bits per sample, not per second: 16-bit samples compressed to half their size give 8.
    std::fprintf(console, "\naverage bit rate  : %.3f bps",
                 static_cast<double>(compressed) / static_cast<double>(uncompressed) * bytesPerSample * 8.0);
  }
  // The sizes above are based on n, so they include the zeros coded for missing samples.
  if (samplesRead < n) {
    std::fprintf(console, "\nnote              : the input held only %ld of the %ld samples per channel; "
                          "the missing samples were coded as zeros",
                 static_cast<long>(samplesRead), static_cast<long>(n));
  }
}

}  // namespace zevo
