// The encoding entry points behind every version of their symbols, which
// differ only in the zevo_params they are given (capi/params.h).
#pragma once

#include <cstddef>

#include "capi/params.h"
#include "zevo.h"

namespace zevo::capi {

int EncodeMemory(const void* pcm, size_t pcm_size, const void* p, Layout layout, void** stream,
                 size_t* stream_size) noexcept;
int EncodeStream(const zevo_reader* input, const zevo_writer* output, const void* p, Layout layout) noexcept;

}  // namespace zevo::capi
