// Decoding of a stream with an integrity block on several workers, a
// segment each: the block's lengths say where every segment begins, and a
// segment decodes without anything of the others (its coder, models and
// bit reader start afresh, and channel 2 depends only on channel 1 of its
// own frame). Each worker reads its segments by position, checks their
// CRC-32, entropy decodes and reconstructs them into the segments' PCM, two
// at once in turns on its one thread; the segments are written strictly in
// order, and the audio digest runs on a thread of its own beside the
// writing. A fixed number of segments is in flight.
// What is written, and the error that ends the run, are those of decoding
// the segments one after the other: a damaged segment's PCM up to its
// fault is written, then its error is raised, and nothing after it is.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/byte_io.h"
#include "decode/segmented_frames.h"
#include "format/integrity_block.h"
#include "format/stream_header.h"

namespace zevo {

struct SegmentDecodingSetup {
  const StreamHeader& header;
  ByteSource& input;  // its ReadAt is used from the workers
  const IntegrityBlock& checks;
  uint64_t recordsStart = 0;
  bool recover = false;
  uint32_t rate = 0;
  bool swap = false;
  // Segments decoded at once by a worker, in turns: 2, or 1 (one after
  // the other, as a comparison for tests and benchmarks).
  int lanes = 2;
};

struct SegmentDelivery {
  // In stream order, on one thread at a time: a segment's PCM, the
  // progress after each of its records, the damaged range (recover) of it.
  std::function<void(const std::vector<uint8_t>& pcm)> write;
  std::function<void(int64_t done)> progress;
  std::function<void(const SampleRange& damaged)> damaged;
  // In stream order on the digest's own thread, after write.
  std::function<void(const std::vector<uint8_t>& pcm)> digest;
};

// Returns how many worker threads decoded segments: 0 when the calling
// thread was the one worker. workers >= 1.
int DecodeSegmentsInParallel(const SegmentDecodingSetup& setup, int workers, const SegmentDelivery& delivery);

}  // namespace zevo
