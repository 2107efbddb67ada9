/*
 * Decodes a stream frame by frame on demand, on one of two paths chosen at open. With an integrity
 * block, frames come from segments_; otherwise reader_ takes them in order and checks_ follows
 * along. NextFrame fetches a coded frame and moves the position held in frameStart_, frameLength_
 * and used_. Read turns that frame into samples when they are first needed, while seeking moves
 * the position without doing so. An error met while decoding stays in failure_ until a seek clears
 * it. The C functions at the end check their arguments and run the throwing work in Guard.
 */
#include "capi/stream_decoder.h"

#include <algorithm>
#include <utility>

#include "capi/guard.h"
#include "common/byte_io.h"
#include "decode/stream_layout.h"
#include "decode/stream_probe.h"
#include "format/wav_chunks.h"

namespace zevo::capi {

namespace {

StreamHeader ReadCheckedHeader(ByteSource& input) {
  const StreamHeader header = ReadStreamHeader(input);
  CheckStreamStart(header, input);
  return header;
}

// Also moves input past the saved bytes, which is the only reason Restart calls it.
std::vector<uint8_t> SavedBytesOf(const StreamHeader& header, ByteSource& input) {
  if (!(header.flags & kSavedBytesFlag)) return {};
  return ReadSavedBytes(input);
}

}  // namespace

// The initializers depend on the order of the members: header_ is read through source_, and file_,
// which the callbacks read from, is built before source_ and destroyed after it.
StreamingDecoder::StreamingDecoder(const zevo_reader& reader, zevo_read_at readAt, std::unique_ptr<FileReader> file)
    : file_(std::move(file)),
      source_(reader, readAt),
      header_(ReadCheckedHeader(source_)),
      channels_(header_.flags & kStereoFlag ? 2 : 1),
      rebuilder_(header_, false) {
  if (CanReadBack(source_)) layout_ = FindStreamLayout(header_, source_);
  // Begun between the header and the saved bytes, the same point as in Restart.
  if (!layout_ || !layout_->integrity) StartChecks();
  saved_ = SavedBytesOf(header_, source_);
  if (layout_ && layout_->metadata) metadata_ = *layout_->metadata;
  MemorySource saved(saved_);
  if (const uint32_t rate = WavSampleRate(saved, 0, saved_.size()); rate != 0) metadata_.sampleRate = rate;
  // These pointers lead into metadata_.tags, which must not change from here on.
  for (const std::string& tag : metadata_.tags) tags_.push_back(tag.c_str());
  if (layout_ && layout_->integrity) {
    // Needs the saved bytes to have been read: the position just past them is handed over here.
    segments_.emplace(header_, source_, *layout_->integrity, source_.Position(), false, metadata_.sampleRate);
    digest_.emplace(header_.flags & kEightBitFlag);
  } else {
    reader_.emplace(header_, source_);
  }
}

void StreamingDecoder::StartChecks() {
  checks_.reset();
  checks_.emplace(header_, source_);
  digest_.emplace(header_.flags & kEightBitFlag);
}

// The saved bytes and the tags are lent, not copied: the pointers hold until the decoder is
// closed.
void StreamingDecoder::Info(zevo_stream_info& info) const {
  info.channels = channels_;
  info.eight_bit = (header_.flags & kEightBitFlag) != 0;
  info.joint_stereo = (header_.flags & kJointStereoFlag) != 0;
  info.adaptive = (header_.flags & kAdaptiveBlocksFlag) != 0;
  info.frame_length = FrameLength(header_);
  info.format_version = header_.formatVersion & ~kPlatformBit;
  info.sample_count = header_.sampleCount;
  info.saved_bytes = saved_.data();
  info.saved_size = saved_.size();
  info.has_audio_md5 = segments_.has_value();
  // Without segments_ the field is left as the caller had it, so has_audio_md5 has to be looked at
  // first.
  if (segments_) std::copy(layout_->integrity->audioMd5.begin(), layout_->integrity->audioMd5.end(), info.audio_md5);
  info.sample_rate = metadata_.sampleRate;
  info.tag_count = tags_.size();
  info.tags = tags_.empty() ? nullptr : tags_.data();
}

size_t StreamingDecoder::Read(int16_t* samples, size_t capacity) {
  if (failure_) std::rethrow_exception(failure_);
  // A loop, since a frame may hold no samples. It also fetches the first frame, as both counts
  // start at 0.
  while (used_ == frameLength_) {
    if (!NextFrame()) return 0;
  }
  if (!reconstructed_) Reconstruct();
  // At 200 of a stereo frame of 256, a capacity of 100 yields 56: copying starts at value 400 and
  // takes 112 values. The next call moves on to the next frame.
  const size_t n = std::min(capacity, frameLength_ - used_);
  const size_t first = used_ * static_cast<size_t>(channels_);
  std::copy_n(samples_.begin() + static_cast<ptrdiff_t>(first), n * static_cast<size_t>(channels_), samples);
  used_ += n;
  return n;
}

void StreamingDecoder::Seek(uint64_t sample) {
  // The sample count itself is a valid target, the end of the stream.
  if (sample > header_.sampleCount) {
    throw CodedError(ZEVO_ERROR_ARGUMENT,
                     Format("cannot seek to sample %llu of a stream of %lu", static_cast<unsigned long long>(sample),
                            static_cast<unsigned long>(header_.sampleCount)));
  }
  if (segments_) return SeekSegment(sample);
  // After a failure even a forward seek starts over, because the reader stopped somewhere inside
  // the stream.
  if (failure_ || sample < frameStart_) {
    if (!source_.CanRewind()) {
      throw CodedError(ZEVO_ERROR_ARGUMENT, "seeking back needs a stream that can be rewound");
    }
    // Leaves Tell() at 0 with a new digest, so a seek to 0 keeps the digest and a full second pass
    // is checked like the first.
    Restart();
  }
  // Samples skipped: no digest of them all.
  if (sample != Tell()) digest_.reset();
  // Frames on the way are entropy decoded but not reconstructed. With frames of 256, a seek from
  // the start to 600 stops at the frame that begins at 512, with used_ at 88.
  while (sample >= frameStart_ + frameLength_ && NextFrame()) {
  }
  // The minimum holds used_ within the frame if the frames end before the target; Read then asks
  // for the next frame.
  used_ = static_cast<size_t>(std::min<uint64_t>(sample - frameStart_, frameLength_));
}

// Within the current segment, forwards, the frames before the target are
// decoded anyway; else the target's segment starts afresh.
void StreamingDecoder::SeekSegment(uint64_t sample) {
  if (sample != Tell()) digest_.reset();
  const uint64_t N = static_cast<uint64_t>(FrameLength(header_));
  const uint64_t frames = FrameCount(header_);
  // The end of the stream lies past the last frame: with four frames of 256, sample 1024 gives 4,
  // which is brought back to 3.
  const uint64_t target = frames == 0 ? 0 : std::min(sample / N, frames - 1);
  const uint64_t segment = segments_->SegmentOf(static_cast<int64_t>(target));
  const uint64_t current = frameStart_ / N;  // the current frame, or the next when none is
  const bool ahead = !failure_ && sample >= frameStart_ && segments_->SegmentOf(static_cast<int64_t>(current)) == segment;
  if (!ahead) {
    failure_ = nullptr;
    reconstructed_ = false;
    // With 100 frames of 256 to a segment, segment 2 starts at 51200. The lengths go to 0 so that
    // the first NextFrame adds nothing to this start.
    frameStart_ = segment * segments_->FramesPerSegment() * N;
    frameLength_ = used_ = 0;
    try {
      segments_->StartSegment(segment);
    } catch (...) {
      // Kept so that a Read after the failed seek repeats the error; the next seek starts its
      // segment afresh.
      failure_ = std::current_exception();
      throw;
    }
  }
  while (sample >= frameStart_ + frameLength_ && NextFrame()) {
  }
  used_ = static_cast<size_t>(std::min<uint64_t>(sample - frameStart_, frameLength_));
}

// Repeats the constructor's reads in the same order. header_ and saved_ keep their first values;
// what is read again only brings source_ to the first record.
void StreamingDecoder::Restart() {
  source_.Rewind();
  ReadStreamHeader(source_);
  StartChecks();
  SavedBytesOf(header_, source_);
  reader_.emplace(header_, source_);
  failure_ = nullptr;
  reconstructed_ = false;
  frameStart_ = 0;
  frameLength_ = used_ = 0;
}

bool StreamingDecoder::NextFrame() {
  // Into the spare frame: the current one stays whole when there is no next.
  try {
    if (segments_ ? !segments_->ReadFrame(next_) : !reader_->ReadFrame(next_)) {
      // Inside the try, so that a failed final check is remembered in failure_ like a damaged
      // frame. At the end the position does not move, and Tell() stays there.
      FinishChecks();
      return false;
    }
    if (checks_) checks_->EndFrame();
  } catch (...) {
    failure_ = std::current_exception();
    throw;
  }
  std::swap(frame_, next_);
  // Adds the length of the frame being left, so it must come before frameLength_ is replaced.
  frameStart_ += frameLength_;
  frameLength_ = SamplesPerChannel(frame_);
  used_ = 0;
  reconstructed_ = false;
  return true;
}

void StreamingDecoder::FinishChecks() {
  std::optional<Md5Digest> decoded;
  if (digest_) decoded = digest_->Finish();
  // Gone after one use, so a Read repeated at the end does not finish the same digest twice. After
  // a seek that skipped samples decoded is empty, and no MD5 is compared.
  digest_.reset();
  if (checks_) {
    checks_->Finish(decoded);
  } else if (decoded && *decoded != layout_->integrity->audioMd5) {
    FatalExit("damaged compressed file: the decoded audio differs from the MD5 stored with it, program terminated");
  }
}

// What the reconstruction writes: a stereo frame's count, a mono frame's
// records each as far as the samples go.
size_t StreamingDecoder::SamplesPerChannel(const CodedFrame& frame) const {
  if (channels_ == 2) return static_cast<size_t>(frame.count);
  size_t samples = 0;
  for (const CodedRecord& record : frame.records) samples += static_cast<size_t>(record.count);
  return samples;
}

// Runs once per frame, guarded by reconstructed_: a second run would add the same bytes to the
// digest again. The digest takes the bytes as rebuilt, before the conversion to int16_t.
void StreamingDecoder::Reconstruct() {
  rebuilder_.Reconstruct(frame_, pcm_);
  if (digest_) digest_->AddPcm(pcm_.data(), pcm_.size(), false);
  samples_.resize(frameLength_ * static_cast<size_t>(channels_));
  if (header_.flags & kEightBitFlag) {
    // Unsigned bytes are centred on zero but not scaled up: 0 becomes -128, 128 becomes 0 and 255
    // becomes 127.
    for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = static_cast<int16_t>(pcm_[i] - 128);
  } else {
    for (size_t i = 0; i < samples_.size(); ++i) {
      // Low byte first, whatever the machine's own order: 0x34 0x12 gives 0x1234, and 0xFF 0xFF
      // gives -1.
      samples_[i] = static_cast<int16_t>(pcm_[2 * i] | pcm_[2 * i + 1] << 8);
    }
  }
  reconstructed_ = true;
}

}  // namespace zevo::capi

using zevo::capi::Fail;
using zevo::capi::Guard;

// Gives the opaque C type its body. It is deleted under this very type, so the base class needs no
// virtual destructor.
struct zevo_decoder final : zevo::capi::StreamingDecoder {
  using StreamingDecoder::StreamingDecoder;
};

extern "C" {

int zevo_decoder_open(const zevo_reader* reader, zevo_decoder** decoder) {
  if (decoder == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_open: no place for the decoder");
  *decoder = nullptr;
  if (reader == nullptr || reader->read == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_open: no reader");
  return Guard(ZEVO_ERROR_STREAM, [&] {
    *decoder = new zevo_decoder(*reader);
    return ZEVO_OK;
  });
}

int zevo_decoder_open_file(FILE* file, zevo_decoder** decoder) {
  if (decoder == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_open_file: no place for the decoder");
  *decoder = nullptr;
  if (file == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_open_file: file is NULL");
  return Guard(ZEVO_ERROR_STREAM, [&] {
    auto reader = std::make_unique<zevo::capi::FileReader>(file);
    // Both are fetched before the call below, where the arguments have no fixed order and reader
    // might already have been moved from. The FileReader itself stays at its address on the heap.
    const zevo_reader callbacks = reader->Reader();
    const zevo_read_at readAt = reader->PositionalReader();
    *decoder = new zevo_decoder(callbacks, readAt, std::move(reader));
    return ZEVO_OK;
  });
}

int zevo_decoder_open_seekable(const zevo_reader* reader, zevo_read_at read_at, zevo_decoder** decoder) {
  if (decoder == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_open_seekable: no place for the decoder");
  *decoder = nullptr;
  if (reader == nullptr || reader->read == nullptr || read_at == nullptr) {
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_open_seekable: no reader");
  }
  return Guard(ZEVO_ERROR_STREAM, [&] {
    *decoder = new zevo_decoder(*reader, read_at);
    return ZEVO_OK;
  });
}

int zevo_decoder_info_sized(const zevo_decoder* decoder, zevo_stream_info* info, size_t size) {
  if (decoder == nullptr || info == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_info: NULL argument");
  if (size < zevo::capi::kInfoBeforeSize + sizeof(size_t)) {
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_info: the struct is smaller than any zevo_stream_info");
  }
  zevo_stream_info full{};
  decoder->Info(full);
  // Reports the caller's size, not this library's. A longer struct gets zeros past the known
  // fields, a shorter one just the fields it has room for.
  full.size = size;
  const size_t known = std::min(size, sizeof full);
  std::memcpy(info, &full, known);
  std::memset(reinterpret_cast<unsigned char*>(info) + known, 0, size - known);
  return ZEVO_OK;
}

int zevo_decoder_read(zevo_decoder* decoder, int16_t* samples, size_t capacity, size_t* count) {
  if (count != nullptr) *count = 0;
  // No room is an error and not a count of 0, because ZEVO_OK with 0 means the end of the stream.
  if (decoder == nullptr || count == nullptr || samples == nullptr || capacity == 0) {
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_read: NULL argument or no room");
  }
  return Guard(ZEVO_ERROR_STREAM, [&] {
    *count = decoder->Read(samples, capacity);
    return ZEVO_OK;
  });
}

int zevo_decoder_seek(zevo_decoder* decoder, uint64_t sample) {
  if (decoder == nullptr) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decoder_seek: decoder is NULL");
  return Guard(ZEVO_ERROR_STREAM, [&] {
    decoder->Seek(sample);
    return ZEVO_OK;
  });
}

uint64_t zevo_decoder_tell(const zevo_decoder* decoder) { return decoder != nullptr ? decoder->Tell() : 0; }

// Deleting NULL does nothing, so the result of a failed open may be closed too.
void zevo_decoder_close(zevo_decoder* decoder) { delete decoder; }

}  // extern "C"
