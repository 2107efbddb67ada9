// The symbols of version ZEVO_1, for binaries linked before 1.62: their
// zevo_params ends before size. Only the shared library has them (bound to
// their versioned names below; exports.map); a static library is linked
// with the header it was built with and needs the current symbols alone.
#include "capi/encode_api.h"
#include "capi/params.h"
#include "capi/stream_decoder.h"

#include <cstring>

using namespace zevo::capi;

extern "C" {

// Writes no further than 1.61's struct.
void zevo_params_default_1(void* p) {
  if (p != nullptr) WriteDefaults(p, kFieldsBeforeSize);
}

int zevo_encode_memory_1(const void* pcm, size_t pcm_size, const void* p, void** stream, size_t* stream_size) {
  return EncodeMemory(pcm, pcm_size, p, Layout::kVersion1, stream, stream_size);
}

int zevo_encode_stream_1(const zevo_reader* input, const zevo_writer* output, const void* p) {
  return EncodeStream(input, output, p, Layout::kVersion1);
}

// 1.61's zevo_stream_info ends before size.
int zevo_decoder_info_1(const zevo_decoder* decoder, zevo_stream_info* info) {
  if (info == nullptr) return zevo_decoder_info_sized(decoder, info, 0);
  zevo_stream_info full{};
  const int code = zevo_decoder_info_sized(decoder, &full, sizeof full);
  if (code == ZEVO_OK) std::memcpy(info, &full, zevo::capi::kInfoBeforeSize);
  return code;
}

}  // extern "C"

__asm__(".symver zevo_params_default_1, zevo_params_default@ZEVO_1");
__asm__(".symver zevo_encode_memory_1, zevo_encode_memory@ZEVO_1");
__asm__(".symver zevo_encode_stream_1, zevo_encode_stream@ZEVO_1");
__asm__(".symver zevo_decoder_info_1, zevo_decoder_info@ZEVO_1");
