// The output's name when the command line names only the input, as the
// tools that take several files name theirs.
#pragma once

#include <string>

#include "common/byte_io.h"

namespace zevo {

// NAME.EXT (or NAME) compresses to NAME.zev, in the input's folder.
std::string CompressedName(const std::string& input);

// NAME.zev (any case) extracts to NAME.wav when the stream restores a WAV
// file, to NAME.raw otherwise; stream is the input, read by position. A
// name without .zev is refused: nothing says what to call the output.
std::string RestoredName(const std::string& input, ByteSource& stream);

}  // namespace zevo
