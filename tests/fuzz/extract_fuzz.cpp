// Arbitrary bytes extracted as a compressed stream, to memory. A damaged
// stream must end with a FatalError, never a crash, a hang or a sanitizer
// report.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/fatal.h"
#include "decode/decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zevo;
  MemorySource source(std::span<const uint8_t>(data, size));
  fuzz::CappedSink sink(16u << 20);
  try {
    DecodeStream(source, sink, {false}, nullptr);
  } catch (const FatalError&) {
  } catch (const fuzz::SinkFull&) {
  }
  return 0;
}
