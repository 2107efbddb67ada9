/*
 * Translates between the caller's zevo_params, of whatever length, and the full struct that the
 * library works with. Both directions copy the shared prefix: writing zeroes the rest of the
 * caller's bytes, reading insists that they are zero.
 */
#include "capi/params.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "capi/guard.h"

namespace zevo::capi {

namespace {

zevo_params Defaults() {
  zevo_params p{};
  p.channels = 1;
  p.adaptation_depth = 3;
  p.size = sizeof p;
  return p;
}

// How many bytes the caller's struct has.
size_t CallerBytes(const void* p, Layout layout) {
  // Must come first: such a struct ends where size would begin, so reading size would run past it.
  if (layout == Layout::kVersion1) return kFieldsBeforeSize;
  const size_t size = static_cast<const zevo_params*>(p)->size;
  if (size == 0) return kFieldsBeforeSize;
  if (size < kSmallestSized) {
    throw CodedError(ZEVO_ERROR_ARGUMENT, "zevo_params.size is " + std::to_string(size) +
                                              ", smaller than any zevo_params (zevo_params_default sets it)");
  }
  return size;
}

}  // namespace

void WriteDefaults(void* p, size_t bytes) {
  zevo_params defaults = Defaults();
  defaults.size = bytes;
  // A length that ends inside the size field gets no part of it, only zeros there.
  const size_t known = bytes >= kSmallestSized ? std::min(bytes, sizeof defaults) : kFieldsBeforeSize;
  std::memcpy(p, &defaults, known);
  std::memset(static_cast<unsigned char*>(p) + known, 0, bytes - known);
}

zevo_params ReadParams(const void* p, Layout layout) {
  zevo_params params = Defaults();
  if (p == nullptr) return params;
  const size_t bytes = CallerBytes(p, layout);
  const size_t known = std::min(bytes, sizeof params);
  std::memcpy(&params, p, known);
  // The copy may have brought in the caller's size, which can be 0 or larger than this struct.
  params.size = sizeof params;
  const auto* later = static_cast<const unsigned char*>(p) + known;
  if (std::any_of(later, later + (bytes - known), [](unsigned char byte) { return byte != 0; })) {
    throw CodedError(ZEVO_ERROR_ARGUMENT, "zevo_params sets fields that this library (" + std::string(zevo_version()) +
                                              ") does not know: they need a later libzevo");
  }
  return params;
}

}  // namespace zevo::capi
