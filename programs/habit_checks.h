// The refusals that stop a habit of other tools from destroying a file,
// each before anything is written and each lifted by -f: a file that an
// automatic output name would replace; in the two-name form a WAV file
// that compression would replace and a stream that extraction would
// replace (the names swapped, or several inputs given where one input and
// one output go); and compressing a stream again.
#pragma once

#include <string>

#include "common/byte_io.h"

namespace zevo {

// output is about to be written; automaticName: the program chose it.
void RefuseToReplace(const std::string& output, bool automaticName, bool extract);

// input, readable by position (a pipe is spooled first), is about to be compressed.
void RefuseToCompressAStream(const std::string& name, ByteSource& input);

}  // namespace zevo
