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

std::vector<uint8_t> SavedBytesOf(const StreamHeader& header, ByteSource& input) {
  if (!(header.flags & kSavedBytesFlag)) return {};
  return ReadSavedBytes(input);
}

}  // namespace

StoredBlocks FindStoredBlocks(std::FILE* file) {
  const off_t start = ftello(file);
  if (start < 0) return {};  // a pipe: the blocks come at the end
  StoredBlocks stored;
  {
    FileSource source(file);
    const StreamHeader header = ReadCheckedHeader(source);
    const StreamLayout layout = FindStreamLayout(header, source);
    if (layout.integrity) stored.audioMd5 = layout.integrity->audioMd5;
    stored.metadata = layout.metadata;
  }
  if (fseeko(file, start, SEEK_SET) != 0) {
    throw CodedError(ZEVO_ERROR_IO, "error rewinding the input file, program terminated");
  }
  return stored;
}

StreamingDecoder::StreamingDecoder(const zevo_reader& reader, std::unique_ptr<FileReader> file,
                                   StoredBlocks stored)
    : file_(std::move(file)),
      source_(reader),
      header_(ReadCheckedHeader(source_)),
      channels_(header_.flags & kStereoFlag ? 2 : 1),
      storedMd5_(stored.audioMd5),
      metadata_(stored.metadata.value_or(StreamMetadata{})),
      rebuilder_(header_, false) {
  StartChecks();
  saved_ = SavedBytesOf(header_, source_);
  reader_.emplace(header_, source_);
  MemorySource saved(saved_);
  if (const uint32_t rate = WavSampleRate(saved, 0, saved_.size()); rate != 0) metadata_.sampleRate = rate;
  for (const std::string& tag : metadata_.tags) tags_.push_back(tag.c_str());
}

void StreamingDecoder::StartChecks() {
  checks_.reset();
  checks_.emplace(header_, source_);
  digest_.emplace(header_.flags & kEightBitFlag);
}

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
  info.has_audio_md5 = storedMd5_.has_value();
  if (storedMd5_) std::copy(storedMd5_->begin(), storedMd5_->end(), info.audio_md5);
  info.sample_rate = metadata_.sampleRate;
  info.tag_count = tags_.size();
  info.tags = tags_.empty() ? nullptr : tags_.data();
}

size_t StreamingDecoder::Read(int16_t* samples, size_t capacity) {
  if (failure_) std::rethrow_exception(failure_);
  while (used_ == frameLength_) {
    if (!NextFrame()) return 0;
  }
  if (!reconstructed_) Reconstruct();
  const size_t n = std::min(capacity, frameLength_ - used_);
  const size_t first = used_ * static_cast<size_t>(channels_);
  std::copy_n(samples_.begin() + static_cast<ptrdiff_t>(first), n * static_cast<size_t>(channels_), samples);
  used_ += n;
  return n;
}

void StreamingDecoder::Seek(uint64_t sample) {
  if (sample > header_.sampleCount) {
    throw CodedError(ZEVO_ERROR_ARGUMENT,
                     Format("cannot seek to sample %llu of a stream of %lu", static_cast<unsigned long long>(sample),
                            static_cast<unsigned long>(header_.sampleCount)));
  }
  if (failure_ || sample < frameStart_) {
    if (!source_.CanRewind()) {
      throw CodedError(ZEVO_ERROR_ARGUMENT, "seeking back needs a stream that can be rewound");
    }
    Restart();
  }
  // Samples skipped: no digest of them all.
  if (sample != Tell()) digest_.reset();
  while (sample >= frameStart_ + frameLength_ && NextFrame()) {
  }
  used_ = static_cast<size_t>(std::min<uint64_t>(sample - frameStart_, frameLength_));
}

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
    if (!reader_->ReadFrame(next_)) {
      std::optional<Md5Digest> decoded;
      if (digest_) decoded = digest_->Finish();
      digest_.reset();
      checks_->Finish(decoded);
      return false;
    }
    checks_->EndFrame();
  } catch (...) {
    failure_ = std::current_exception();
    throw;
  }
  std::swap(frame_, next_);
  frameStart_ += frameLength_;
  frameLength_ = SamplesPerChannel(frame_);
  used_ = 0;
  reconstructed_ = false;
  return true;
}

// What the reconstruction writes: a stereo frame's count, a mono frame's
// records each as far as the samples go.
size_t StreamingDecoder::SamplesPerChannel(const CodedFrame& frame) const {
  if (channels_ == 2) return static_cast<size_t>(frame.count);
  size_t samples = 0;
  for (const CodedRecord& record : frame.records) samples += static_cast<size_t>(record.count);
  return samples;
}

void StreamingDecoder::Reconstruct() {
  rebuilder_.Reconstruct(frame_, pcm_);
  if (digest_) digest_->AddPcm(pcm_.data(), pcm_.size(), false);
  samples_.resize(frameLength_ * static_cast<size_t>(channels_));
  if (header_.flags & kEightBitFlag) {
    for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = static_cast<int16_t>(pcm_[i] - 128);
  } else {
    for (size_t i = 0; i < samples_.size(); ++i) {
      samples_[i] = static_cast<int16_t>(pcm_[2 * i] | pcm_[2 * i + 1] << 8);
    }
  }
  reconstructed_ = true;
}

}  // namespace zevo::capi

using zevo::capi::Fail;
using zevo::capi::Guard;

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
    const zevo::capi::StoredBlocks stored = zevo::capi::FindStoredBlocks(file);
    auto reader = std::make_unique<zevo::capi::FileReader>(file);
    const zevo_reader callbacks = reader->Reader();
    *decoder = new zevo_decoder(callbacks, std::move(reader), stored);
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
  full.size = size;
  const size_t known = std::min(size, sizeof full);
  std::memcpy(info, &full, known);
  std::memset(reinterpret_cast<unsigned char*>(info) + known, 0, size - known);
  return ZEVO_OK;
}

int zevo_decoder_read(zevo_decoder* decoder, int16_t* samples, size_t capacity, size_t* count) {
  if (count != nullptr) *count = 0;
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

void zevo_decoder_close(zevo_decoder* decoder) { delete decoder; }

}  // extern "C"
