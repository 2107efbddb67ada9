/*
 * Turns the argument list into one coding or extraction run between two files and an exit status.
 * RunCommandLine answers help requests and too few arguments itself; otherwise Run opens both
 * files and Code picks the direction. Options are looked up by scanning the flat argument list
 * again for each name, with 0 standing for an absent one. Failures travel up as FatalError: Run
 * first tries to save the output coded so far, then RunCommandLine prints the message and returns
 * the error's status.
 */
#include "cli/command_line.h"

#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "cli/wav_header.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "common/byte_io.h"
#include "common/fatal.h"

namespace zevo {

namespace {

constexpr const char* kPlatform = "DOS";

void PrintUsage() {
  std::printf("\nZEVO - Zevaphon, Version 1.61 %s", kPlatform);
  std::printf("\nlossless audio compression by transform coding, from the ZEVO developers");
  std::printf("\nUsage:");
  std::printf("\n  ZEVO {options} [input file] [output file]");
  std::printf("\nOptions:");
  std::printf("\n  -a : adaptation depth: 1 = fixed block length, default = 3");
  std::printf("\n  -b : block length: 128...4096 (power of 2), default = 2048");
  std::printf("\n  -c : number of channels: 2 = stereo, 1 = mono input file (default)");
  std::printf("\n  -d : number of bytes to be discarded before compression");
  std::printf("\n  -h : help (this message)");
  std::printf("\n  -j : joint stereo coding (removes redundancy between channels)");
  std::printf("\n  -m : mono coding of either channel 1 or 2 (stereo input file)");
  std::printf("\n  -n : number of samples to be coded (per channel)");
  std::printf("\n  -q : quantization: 0 = 16 bit (signed), 1 = 8 bit (unsigned)");
  std::printf("\n  -s : swap data bytes of the audio signal");
  std::printf("\n  -u : number of bytes to be copied unchanged before compression");
  std::printf("\n  -w : wave file evaluation (replaces -c, -q and -u)");
  std::printf("\n  -x : extract (all other options except -s are ignored)\n");
  std::printf("\nMore options: -e extra compression (same format, smaller, slower), -T N worker threads (0 = all cores, default)\n");
}

// Leading blanks and tabs, one optional sign, decimal digits up to the first
// other character. Out-of-range values saturate.
int32_t ParseLeadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping after each digit keeps value * 10 inside 64 bits however long the text is. The cap
    // is one above INT32_MAX so that a negated value can still reach INT32_MIN: "-99999999999"
    // gives -2147483648, and the same digits without the sign give 2147483647.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// An absent option and an explicit 0 both arrive as 0, and no range is checked here.
EncoderOptions ReadEncoderOptions(const std::vector<std::string>& options) {
  EncoderOptions o;
  o.blockLength = FindValueOption(options, "-b");
  o.discardBytes = FindValueOption(options, "-d");
  o.sampleCount = FindValueOption(options, "-n");
  o.monoChannel = FindValueOption(options, "-m");
  o.channels = FindValueOption(options, "-c");
  o.jointStereo = FindFlagOption(options, "-j");
  o.adaptationDepth = FindValueOption(options, "-a");
  o.swapBytes = FindFlagOption(options, "-s");
  o.savedBytes = FindValueOption(options, "-u");
  o.eightBit = FindValueOption(options, "-q");
  o.threads = FindValueOption(options, "-T");
  o.extra = FindFlagOption(options, "-e");
  return o;
}

// Drops the result of fclose, so Run closes a successfully written output itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writing the output over the input would destroy the audio before it is read.
bool SameFile(std::FILE* input, const std::string& outputPath) {
  struct stat in {}, out {};
  // Device and inode are compared, so another spelling of the path or a hard link is caught too.
  // An output that does not exist yet fails stat and counts as different.
  return fstat(fileno(input), &in) == 0 && stat(outputPath.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

void Report(const FatalError& error) {
  // Flushed first so that earlier console output appears before a message on stderr.
  std::fflush(stdout);
  if (error.Stream() == MessageStream::Stdout) std::fputs(error.Text().c_str(), stdout);
  if (error.Stream() == MessageStream::Stderr) std::fputs(error.Text().c_str(), stderr);
  std::fflush(stdout);
}

// std::bad_alloc from any allocation ends the run with this message.
constexpr const char* kOutOfMemory = "error in memory allocation, program terminated";

void Code(const std::vector<std::string>& options, ByteSource& input, ByteSink& output) {
  try {
    if (FindFlagOption(options, "-x")) {
      DecodeStream(input, output, FindFlagOption(options, "-s"), stdout, FindValueOption(options, "-T"));
    } else {
      EncoderOptions encoderOptions = ReadEncoderOptions(options);
      // Has to come before EncodeStream: it can replace the channels, eightBit and savedBytes just
      // read from the options.
      if (FindFlagOption(options, "-w")) EvaluateWavHeader(input, encoderOptions);
      EncodeStream(input, output, encoderOptions, stdout);
    }
    output.Flush();
  } catch (const std::bad_alloc&) {
    // Run's handler takes only FatalError, so the exception is converted here to have the output
    // coded so far flushed as well.
    FatalExit(kOutOfMemory);
  }
}

// Needs at least two arguments, the last two being the paths: for "-b 1024 in out" the options are
// "-b" and "1024".
void Run(const std::vector<std::string>& args) {
  const std::vector<std::string> options(args.begin(), args.end() - 2);
  const std::string& inputPath = args[args.size() - 2];
  const std::string& outputPath = args.back();
  File inputFile(std::fopen(inputPath.c_str(), "rb"));
  if (!inputFile) SilentExit();
  // Has to precede the "wb" open below, which truncates the file.
  if (SameFile(inputFile.get(), outputPath)) {
    FatalExit("input and output are the same file, program terminated");
  }
  File outputFile(std::fopen(outputPath.c_str(), "wb"));
  if (!outputFile) SilentExit();

  const bool timing = FindFlagOption(options, "-t");
  const std::time_t start = timing ? std::time(nullptr) : 0;
  FileSource input(inputFile.get());
  FileSink output(outputFile.get());
  try {
    Code(options, input, output);
  } catch (const FatalError& error) {
    // What was coded so far stays in the output, unless the output itself
    // failed (its bytes are never sent twice). A failing flush is reported
    // after the first error.
    if (!output.Failed()) {
      try {
        output.Flush();
      } catch (const FatalError&) {
        // The first error is printed here, because the rethrown one is the flush failure, which
        // RunCommandLine then prints and takes the status from.
        Report(error);
        throw;
      }
    }
    throw;
  }
  // release() keeps the deleter from closing the file a second time; the result is checked because
  // fclose can still report a failed write.
  if (std::fclose(outputFile.release()) != 0) FatalExit("error closing the output file, program terminated");
  if (timing) std::printf("\nexecution time    : %ld seconds", static_cast<long>(std::time(nullptr) - start));
}

}  // namespace

int FindFlagOption(const std::vector<std::string>& options, const std::string& text) {
  for (const std::string& option : options) {
    // Arguments have to match whole, so "-sj" is neither -s nor -j.
    if (option == text) return 1;
  }
  return 0;
}

int32_t FindValueOption(const std::vector<std::string>& options, const std::string& text) {
  for (size_t i = 0; i < options.size(); ++i) {
    // The first match wins: "-b 512 -b 1024" gives 512. A name at the end of the list has no value
    // and gives 0.
    if (options[i] == text) return i + 1 < options.size() ? ParseLeadingInteger(options[i + 1]) : 0;
  }
  return 0;
}

int RunCommandLine(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || FindFlagOption(args, "-h")) {
    PrintUsage();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (args.size() < 2) return 1;
  try {
    Run(args);
  } catch (const FatalError& error) {
    Report(error);
    return error.Status();
  } catch (const std::bad_alloc&) {
    Report(FatalError(Format("\n%s\n", kOutOfMemory), MessageStream::Stdout, 1));
    return 1;
  }
  std::printf("\nready\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace zevo
