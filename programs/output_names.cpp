/*
 * Derives the output's name from the input's: both directions cut the extension with one helper,
 * and extraction probes the stream only once the name has passed its check.
 */
#include "programs/output_names.h"

#include <strings.h>

#include "common/fatal.h"
#include "decode/stream_probe.h"

namespace zevo {

namespace {

constexpr const char* kStreamExtension = ".zev";

// The name without its extension: the last '.' of its last component, not
// its first character (".hidden" has none).
std::string WithoutExtension(const std::string& path) {
  const size_t start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  // In "a.b/c" the last dot (1) lies before start (4): it belongs to a folder, so nothing is cut.
  return dot == std::string::npos || dot <= start ? path : path.substr(0, dot);
}

}  // namespace

std::string CompressedName(const std::string& input) { return WithoutExtension(input) + kStreamExtension; }

std::string RestoredName(const std::string& input, ByteSource& stream) {
  const size_t n = std::string(kStreamExtension).size();
  const std::string base = WithoutExtension(input);
  // The size test comes first so that the subtraction cannot wrap. "a/.zev" is refused: nothing
  // was cut, so base has 6 characters, not 2.
  if (input.size() <= n || base.size() != input.size() - n ||
      strcasecmp(input.c_str() + base.size(), kStreamExtension) != 0) {
    throw FatalError(Format("%s does not end in %s, so the output has no name to take: name it after the input (zevo "
                            "-x %s OUTPUT)\n",
                            input.c_str(), kStreamExtension, input.c_str()),
                     MessageStream::Stderr, 1);
  }
  return base + (RestoresWavFile(stream) ? ".wav" : ".raw");
}

}  // namespace zevo
