// zevo_params as the caller's struct holds it. The struct grows at its end
// (include/zevo.h), so how much of it the library may read depends on the
// caller: binaries linked before 1.62 call the ZEVO_1 symbols
// (version_1.cpp) with the fields before size, later ones say their
// struct's size in it.
#pragma once

#include <cstddef>

#include "zevo.h"

namespace zevo::capi {

// The struct of binaries linked before 1.62: the fields before size.
inline constexpr size_t kFieldsBeforeSize = offsetof(zevo_params, size);
// The smallest struct with a size field, 1.62's.
inline constexpr size_t kSmallestSized = kFieldsBeforeSize + sizeof(size_t);

enum class Layout {
  kVersion1,  // the fields before size
  kSized,     // size bytes, or the fields before size for size 0
};

// Writes the defaults into the bytes bytes at p, at least
// kFieldsBeforeSize: the known fields', zeros past them, and size (bytes)
// when the struct has it.
void WriteDefaults(void* p, size_t bytes);

// The caller's settings over the defaults (p NULL: the defaults). A
// CodedError of ZEVO_ERROR_ARGUMENT for a size smaller than any struct
// with size in it, or for nonzero bytes past the fields that this library
// knows (a later version's settings, whose defaults are zero).
zevo_params ReadParams(const void* p, Layout layout);

}  // namespace zevo::capi
