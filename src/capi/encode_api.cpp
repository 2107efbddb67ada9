// The encoding entry points, over the codec's own EncodeStream: the same
// code as the command line, with no console.
#include "capi/encode_api.h"

#include <span>
#include <string>

#include "capi/callback_io.h"
#include "capi/guard.h"
#include "capi/params.h"
#include "encode/encoder.h"
#include "encode/file_encoder.h"
#include "encode/verify.h"
#include "encode/wav_input.h"
#include "zevo.h"

namespace zevo::capi {

namespace {

// Throws CodedError for unusable tags, so it has to run inside a Guard body, as it does through
// Encode in both entry points.
EncoderOptions ToEncoderOptions(const zevo_params& p) {
  EncoderOptions o;
  o.blockLength = p.block_length;
  o.discardBytes = p.discard_bytes;
  o.sampleCount = p.sample_count;
  o.monoChannel = p.mono_channel;
  o.channels = p.channels;
  o.jointStereo = p.joint_stereo;
  o.adaptationDepth = p.adaptation_depth;
  o.swapBytes = p.swap_bytes;
  o.savedBytes = p.saved_bytes;
  o.eightBit = p.eight_bit;
  o.extra = p.extra;
  o.threads = p.threads;
  o.plain = p.plain;
  o.metadata.sampleRate = p.sample_rate;
  // Only a nonzero count needs the array: with a tag_count of 0, tags is never looked at and may
  // be NULL.
  if (p.tag_count != 0 && p.tags == nullptr) {
    throw CodedError(ZEVO_ERROR_ARGUMENT,
                     "zevo_params.tags is NULL with a tag_count of " + std::to_string(p.tag_count));
  }
  for (size_t k = 0; k < p.tag_count; ++k) {
    if (p.tags[k] == nullptr) throw CodedError(ZEVO_ERROR_ARGUMENT, "zevo_params.tags holds a NULL tag");
    o.metadata.tags.emplace_back(p.tags[k]);
  }
  return o;
}

// What the command line does between opening the files and closing them;
// returns what verification needs to know of the coding.
WavCoding Encode(ByteSource& input, ByteSink& output, const zevo_params& params) {
  return EncodeFile(input, output, ToEncoderOptions(params), params.wav != 0, nullptr);
}

// -v: the stream must decode to what extraction gives from the input.
void Verify(std::span<const uint8_t> stream, std::span<const uint8_t> pcm, const WavCoding& coding) {
  // Both sources start at the first byte; the source that the encoder has already read from is not
  // used again.
  MemorySource written(stream), input(pcm);
  bool identical = false;
  try {
    // When this throws a FatalError, identical keeps its false and the caller sees
    // ZEVO_ERROR_VERIFY. Other exceptions, such as std::bad_alloc, pass on to Guard and keep their
    // own code.
    identical = VerifyStream(written, input, coding).identical;
  } catch (const FatalError&) {
    // The written stream does not decode at all: a verification failure too.
  }
  if (!identical) {
    throw CodedError(ZEVO_ERROR_VERIFY,
                     "verification failed: the written stream does not decode to the input, program terminated");
  }
}

}  // namespace

// p is untyped because layout decides how many of its bytes belong to the caller's struct;
// ReadParams turns it into a full zevo_params before a field is used.
int EncodeMemory(const void* pcm, size_t pcm_size, const void* p, Layout layout, void** stream,
                 size_t* stream_size) noexcept {
  if (stream == nullptr || stream_size == nullptr)
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_encode_memory: no place for the stream");
  *stream = nullptr;
  *stream_size = 0;
  if (pcm == nullptr && pcm_size != 0) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_encode_memory: pcm is NULL");
  // ReadParams and the tag checks throw, so they run in here. Their CodedError keeps its
  // ZEVO_ERROR_ARGUMENT, while a plain FatalError becomes ZEVO_ERROR_REFUSED.
  return Guard(ZEVO_ERROR_REFUSED, [&] {
    const zevo_params params = ReadParams(p, layout);
    zevo::MemorySource input(Bytes(pcm, pcm_size));
    MallocSink output;
    const zevo::WavCoding coding = Encode(input, output, params);
    // Has to come before Release, while the sink still holds the stream. If it throws, *stream
    // stays NULL and the caller gets no buffer to free.
    if (params.verify != 0) Verify(output.Data(), Bytes(pcm, pcm_size), coding);
    *stream = output.Release(stream_size);
    return ZEVO_OK;
  });
}

int EncodeStream(const zevo_reader* input, const zevo_writer* output, const void* p, Layout layout) noexcept {
  if (input == nullptr || input->read == nullptr || output == nullptr || output->write == nullptr) {
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_encode_stream: a reader and a writer are needed");
  }
  return Guard(ZEVO_ERROR_REFUSED, [&] {
    const zevo_params params = ReadParams(p, layout);
    // Refused before the source and the sink exist, so neither callback has been called by then
    // and the caller's output is untouched.
    if (params.verify != 0) {
      throw CodedError(ZEVO_ERROR_ARGUMENT,
                       "zevo_encode_stream: verify needs the stream in memory (zevo_encode_memory)");
    }
    ReaderSource source(*input);
    WriterSink sink(*output);
    // The returned coding is dropped: only verification uses it, and that was ruled out above.
    Encode(source, sink, params);
    return ZEVO_OK;
  });
}

}  // namespace zevo::capi

using namespace zevo::capi;

// The current symbols (exports.map): the struct says its size.
extern "C" {

int zevo_params_init(zevo_params* p, size_t size) {
  // The size must reach at least to the end of the size field, since the struct reports its own
  // length there to the later encode call.
  if (p == nullptr || size < kSmallestSized) {
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_params_init: no struct, or a size smaller than any zevo_params");
  }
  WriteDefaults(p, size);
  return ZEVO_OK;
}

int zevo_encode_memory(const void* pcm, size_t pcm_size, const zevo_params* p, void** stream, size_t* stream_size) {
  // kSized makes ReadParams trust the struct's own size field; a NULL p is accepted and means the
  // defaults.
  return EncodeMemory(pcm, pcm_size, p, Layout::kSized, stream, stream_size);
}

int zevo_encode_stream(const zevo_reader* input, const zevo_writer* output, const zevo_params* p) {
  return EncodeStream(input, output, p, Layout::kSized);
}

}  // extern "C"
