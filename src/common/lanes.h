// The vector types of the hand-vectorised loops, named once for every layer:
// GCC's vector extensions, whose operators act on each lane exactly as on a
// lone value, so a loop over lanes gives the same bits as the loop over
// single elements. The compiler maps them to the registers of the level it
// builds for (cpu.h): a Quad is one AVX register, or two SSE2 ones.
#pragma once

#include <cstdint>

namespace zevo {

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
// 64-bit integers beside them: comparisons of Pairs and Quads give these
// (every bit set where true), for choosing lanes by bit operations.
using Int64Pair = int64_t __attribute__((vector_size(16)));
using Int64Quad = int64_t __attribute__((vector_size(32)));
// Four 32-bit integers: a Quad's lanes converted, or indices.
using Int32Quad = int32_t __attribute__((vector_size(16)));
using Uint32Quad = uint32_t __attribute__((vector_size(16)));

}  // namespace zevo
