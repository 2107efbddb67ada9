// The decoding entry points over whole buffers, and what every program of
// the library needs: the version and zevo_free.
#include <cstdlib>
#include <span>

#include "capi/callback_io.h"
#include "capi/guard.h"
#include "decode/decoder.h"
#include "zevo.h"

// Stringizes its argument as written, so it must be reached through ZEVO_VERSION_TEXT, which
// expands version macros first. With 1, 62 and 0 the pieces join to "1.62.0".
#define ZEVO_STRING(x) #x
#define ZEVO_VERSION_TEXT(major, minor, patch) ZEVO_STRING(major) "." ZEVO_STRING(minor) "." ZEVO_STRING(patch)

namespace zevo::capi {

namespace {

// As zevo -x without -T.
constexpr int kEveryCore = 0;

}  // namespace

}  // namespace zevo::capi

using namespace zevo::capi;
using zevo::DiscardingSink;

extern "C" {

const char* zevo_version(void) { return ZEVO_VERSION_TEXT(ZEVO_VERSION_MAJOR, ZEVO_VERSION_MINOR, ZEVO_VERSION_PATCH); }

// free ignores NULL, so the NULL that a refused or failed decode leaves in *pcm may be passed
// here.
void zevo_free(void* p) { std::free(p); }

int zevo_decode_memory(const void* stream, size_t stream_size, void** pcm, size_t* pcm_size) {
  return zevo_decode_memory_limited(stream, stream_size, ZEVO_DECODE_MEMORY_LIMIT, pcm, pcm_size);
}

int zevo_decode_memory_limited(const void* stream, size_t stream_size, uint64_t max_pcm_size, void** pcm,
                               size_t* pcm_size) {
  if (pcm == nullptr || pcm_size == nullptr)
    return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decode_memory: no place for the samples");
  *pcm = nullptr;
  *pcm_size = 0;
  // Comes after the outputs are cleared, so this refusal too leaves NULL and 0 behind. NULL with a
  // size of 0 passes and is decoded as an empty input.
  if (stream == nullptr && stream_size != 0) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_decode_memory: stream is NULL");
  // *pcm is assigned only after the decode and the flush went through; an exception before that
  // leaves it NULL, and Guard turns it into a code.
  return Guard(ZEVO_ERROR_STREAM, [&] {
    zevo::MemorySource input(Bytes(stream, stream_size));
    MallocSink output(max_pcm_size);
    zevo::DecodeStream(input, output, {false, kEveryCore}, nullptr);
    output.Flush();
    *pcm = output.Release(pcm_size);
    return ZEVO_OK;
  });
}

int zevo_test_memory(const void* stream, size_t stream_size) {
  if (stream == nullptr && stream_size != 0) return Fail(ZEVO_ERROR_ARGUMENT, "zevo_test_memory: stream is NULL");
  // Nothing is kept of the output, so no size limit applies; ZEVO_OK means that DecodeStream ran
  // to its end without an exception.
  return Guard(ZEVO_ERROR_STREAM, [&] {
    zevo::MemorySource input(Bytes(stream, stream_size));
    DiscardingSink nowhere;
    zevo::DecodeStream(input, nowhere, {false, kEveryCore}, nullptr);
    return ZEVO_OK;
  });
}

}  // extern "C"
