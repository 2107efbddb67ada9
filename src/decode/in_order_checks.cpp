#include "decode/in_order_checks.h"

#include <algorithm>
#include <optional>

#include "common/crc32.h"
#include "common/fatal.h"
#include "decode/segmented_frames.h"
#include "decode/stream_layout.h"
#include "format/blocks.h"
#include "format/wav_chunks.h"

namespace zevo {

namespace {

// The blocks after the records, read forwards: each one's bytes go through
// its CRC-32; the contents of the integrity and the metadata block are
// kept, those of a block whose tag is not known are skipped by its length.
class ForwardBlocks {
 public:
  ForwardBlocks(const StreamHeader& header, ByteSource& input) : header_(header), input_(input) {}

  // The next block; false at the end of the input, or where the bytes are
  // no block (no "ZV" tag: ignored, as by every reader of the audio).
  bool Next(std::optional<IntegrityBlock>& integrity, std::optional<StreamMetadata>& metadata) {
    uint8_t tag[4] = {};
    const size_t got = input_.Read(tag, sizeof tag);
    const BlockTag t = Big32(tag);
    if (got < sizeof tag) {
      // Even a first byte of a tag is taken for a block whose end was cut off.
      for (const BlockTag known : {kWavChunksTag, kMetadataTag, kIntegrityTag}) {
        if (got > 0 && (known ^ t) >> (8 * (sizeof tag - got)) == 0) Damaged(known);
      }
      return false;
    }
    if (!IsBlockTag(t)) return false;
    crc_ = Crc32(tag, sizeof tag);
    crcBytes_ = sizeof tag;
    if (t == kWavChunksTag) {
      Skip(t, Number(t));  // the bytes before the samples
      Skip(t, Number(t));  // and after them
      Trailer(t);
      return true;
    }
    const uint64_t length = Number(t);
    if (length < kBlockFraming || (t == kIntegrityTag && length != IntegrityBlockLength(header_)) ||
        (t == kMetadataTag && length > kMostMetadataBytes)) {
      Damaged(t);
    }
    if (t != kIntegrityTag && t != kMetadataTag) {
      Skip(t, length - kBlockFraming);
      Trailer(t);
      return true;
    }
    std::vector<uint8_t> contents(length - kBlockFraming);
    Take(t, contents.data(), contents.size());
    Trailer(t);
    if (t == kMetadataTag) {
      metadata.emplace();
      if (!ParseMetadataBlock(contents, *metadata)) Damaged(t);
      return true;
    }
    IntegrityBlock checks;
    if (!ParseIntegrityBlock(contents, header_, checks)) Damaged(t);
    integrity = checks;
    return true;
  }

 private:
  [[noreturn]] static void Damaged(BlockTag tag) {
    if (tag == kWavChunksTag) DamagedWavChunks();
    if (tag == kMetadataTag) DamagedMetadataBlock();
    DamagedIntegrityBlock();
  }
  void Take(BlockTag tag, uint8_t* bytes, size_t n) {
    if (input_.Read(bytes, n) != n) Damaged(tag);
    crc_ = Crc32(bytes, n, crc_);
    crcBytes_ += n;
  }
  uint64_t Number(BlockTag tag) {
    uint8_t bytes[4];
    Take(tag, bytes, sizeof bytes);
    return Big32(bytes);
  }
  void Skip(BlockTag tag, uint64_t n) {
    uint8_t piece[1 << 14];
    for (; n > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, sizeof piece));
      Take(tag, piece, chunk);
      n -= chunk;
    }
  }
  // CRC, L, tag: the block's length counts everything.
  void Trailer(BlockTag tag) {
    uint8_t trailer[12];
    if (input_.Read(trailer, sizeof trailer) != sizeof trailer || Big32(trailer) != crc_ ||
        Big32(trailer + 4) != crcBytes_ + sizeof trailer || Big32(trailer + 8) != tag) {
      Damaged(tag);
    }
  }

  const StreamHeader& header_;
  ByteSource& input_;
  uint32_t crc_ = 0;
  uint64_t crcBytes_ = 0;  // of the block so far, its tag included
};

}  // namespace

InOrderChecks::InOrderChecks(const StreamHeader& header, ByteSource& input)
    : header_(header), input_(input), framesPerSegment_(FramesPerSegment(FrameLength(header))) {
  MemorySink bytes;
  WriteStreamHeader(header, bytes);
  bytes.Flush();
  Read(bytes.Data().data(), bytes.Data().size());
  input_.Observe(this);
}

InOrderChecks::~InOrderChecks() { input_.Observe(nullptr); }

void InOrderChecks::Read(const uint8_t* bytes, size_t n) {
  segment_.crc = Crc32(bytes, n, segment_.crc);
  segment_.bytes += static_cast<uint32_t>(n);
}

void InOrderChecks::EndSegment() {
  input_.ObserveThrough(input_.Position());
  segments_.push_back(segment_);
  segment_ = {};
  frames_ = 0;
}

void InOrderChecks::EndFrame() {
  if (++frames_ == framesPerSegment_) EndSegment();
}

bool InOrderChecks::Finish(const std::optional<Md5Digest>& decoded) {
  if (frames_ > 0 || segments_.empty()) EndSegment();
  input_.Observe(nullptr);
  ForwardBlocks blocks(header_, input_);
  std::optional<IntegrityBlock> integrity;
  while (!integrity && blocks.Next(integrity, metadata_)) {
  }
  if (!integrity) return false;
  // The integrity block is the last.
  uint8_t after;
  if (input_.Read(&after, 1) != 0) DamagedIntegrityBlock();
  for (size_t k = 0; k < segments_.size(); ++k) {
    const SegmentCheck& stored = integrity->segments[k];
    if (segments_[k].bytes != stored.bytes || segments_[k].crc != stored.crc) {
      const uint64_t N = static_cast<uint64_t>(FrameLength(header_));
      const uint64_t first = k * framesPerSegment_ * N;
      const uint64_t last = std::min<uint64_t>(header_.sampleCount, first + framesPerSegment_ * N) - 1;
      FatalExit(Format("damaged compressed file: %s are damaged, program terminated",
                       DescribeSamples({first, last}, metadata_ ? metadata_->sampleRate : 0).c_str()));
    }
  }
  if (decoded && integrity->audioMd5 != *decoded) {
    FatalExit("damaged compressed file: the decoded audio differs from the MD5 stored with it, program terminated");
  }
  return true;
}

bool CheckedFrames::ReadFrame(CodedFrame& frame) {
  if (!frames_.ReadFrame(frame)) return false;
  checks_.EndFrame();
  return true;
}

}  // namespace zevo
