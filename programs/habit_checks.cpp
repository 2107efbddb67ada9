/*
 * Decides from what is on disk whether a run may go on, and stops it by throwing a FatalError with
 * exit status 1. One check stats the output path and, for a name the user gave, reads the content
 * behind it; the other probes the input's source. Neither knows of -f, so the caller has to skip
 * them when it is given.
 */
#include "programs/habit_checks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "decode/stream_probe.h"

namespace zevo {

namespace {

[[noreturn]] void Refuse(const std::string& message) { throw FatalError(message + "\n", MessageStream::Stderr, 1); }

// The first bytes of a file, as many as it has; none when it cannot be read.
std::string Start(const std::string& path, size_t n) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  std::string bytes(n, '\0');
  // Cut to what was read: a 5-byte file gives 5 bytes and so fails the size test in IsWavFile.
  bytes.resize(std::fread(bytes.data(), 1, n, file));
  std::fclose(file);
  return bytes;
}

bool IsWavFile(const std::string& path) {
  const std::string start = Start(path, 12);
  // Bytes 4 to 7 hold the RIFF chunk's size, which differs from file to file.
  return start.size() == 12 && start.starts_with("RIFF") && start.compare(8, 4, "WAVE") == 0;
}

bool IsStreamFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool stream = false;
  try {
    FileSource source(file);
    stream = IsZevoStream(source);
  } catch (const FatalError&) {
    // A file that cannot be read is no stream to keep.
  }
  std::fclose(file);
  return stream;
}

}  // namespace

void RefuseToReplace(const std::string& output, bool automaticName, bool extract) {
  struct stat existing {};
  // Devices and pipes are written to, not replaced.
  if (output == "-" || stat(output.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return;
  if (automaticName) Refuse(output + " exists already: -f replaces it");
  // For a name the user gave, only the content that suggests swapped names counts; compressing
  // over an older stream passes.
  if (!extract && IsWavFile(output)) {
    Refuse(output + " is a WAV file, which compressing into it would replace (the last two names are an input and " +
           "its output: name each input alone for an output of its own; -f replaces it)");
  }
  if (extract && IsStreamFile(output)) {
    Refuse(output + " is a ZEVO stream, which extracting into it would replace (the last two names are an input " +
           "and its output: name each stream alone for an output of its own; -f replaces it)");
  }
}

void RefuseToCompressAStream(const std::string& name, ByteSource& input) {
  if (IsZevoStream(input)) Refuse(name + " is a ZEVO stream already: -x extracts it (-f compresses it again)");
}

}  // namespace zevo
