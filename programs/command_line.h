// The command line: options, usage text, files (two names: an input and
// its output; one or several: each an input whose output is named after
// it), and the hand-over to the encoder or the decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zevo {

// 1 if some option argument equals text exactly, else 0.
int FindFlagOption(const std::vector<std::string>& options, const std::string& text);
// The argument after the first option argument equal to text, read as a
// decimal integer (leading blanks, one sign, digits up to the first other
// character; none gives 0). 0 when absent or when it is the last option.
int32_t FindValueOption(const std::vector<std::string>& options, const std::string& text);

// The whole program; returns its exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace zevo
