#include "programs/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "decode/decoder.h"
#include "encode/encoder.h"
#include "encode/file_encoder.h"
#include "encode/verify.h"
#include "encode/wav_input.h"
#include "programs/input_file.h"
#include "programs/output_file.h"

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
  std::printf("\nMore options: -e extra compression (same format, smaller, slower), -T N worker threads (0 = all "
              "cores, default), -v verify the written stream; - as a file name is standard input or output\n");
  std::printf("Integrity: -i FILE... test streams (write nothing), -F with -x go on past damage (silence in its "
              "place), -p plain stream without the integrity block\n");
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
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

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
  o.plain = FindFlagOption(options, "-p");
  return o;
}

// Options that take the next argument as their value, and flags; anything
// else before the file names is named on standard error and ignored.
constexpr const char* kValueOptions[] = {"-a", "-b", "-c", "-d", "-m", "-n", "-q", "-u", "-T"};
constexpr const char* kFlagOptions[] = {"-e", "-F", "-h", "-i", "-j", "-p", "-s", "-t", "-v", "-w", "-x"};

template <size_t N>
bool IsOneOf(const std::string& arg, const char* const (&list)[N]) {
  for (const char* known : list) {
    if (arg == known) return true;
  }
  return false;
}

bool IsKnownOption(const std::string& arg) { return IsOneOf(arg, kValueOptions) || IsOneOf(arg, kFlagOptions); }

void WarnAboutArguments(const std::vector<std::string>& options) {
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& arg = options[i];
    if (IsOneOf(arg, kValueOptions) && i + 1 < options.size() && !IsKnownOption(options[i + 1])) {
      ++i;  // its value
    } else if (!IsKnownOption(arg)) {
      const bool option = arg.size() > 1 && arg[0] == '-';
      std::fprintf(stderr, "ignoring %s %s\n", option ? "unknown option" : "stray argument", arg.c_str());
    }
  }
}

// Blanks, one optional sign and decimal digits, nothing else, within the
// range of int32_t: a count as -d and -T take it.
bool IsCount(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  const bool negative = text[i] == '-';
  if (negative || text[i] == '+') ++i;
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 40);  // past both ends
  }
  return negative ? -value >= INT32_MIN : value <= INT32_MAX;
}

// A value of -d or -T that is no count would otherwise saturate or read as
// 0 (nothing discarded, every core) in silence. A known option after it is
// no value, as for WarnAboutArguments.
void RefuseWhatIsNoCount(const std::vector<std::string>& options, const char* option, const char* what) {
  for (size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] != option) continue;
    const std::string& value = options[i + 1];
    if (!IsKnownOption(value) && !IsCount(value)) {
      FatalExit(Format("invalid %s (%s %s), program terminated", what, option, value.c_str()));
    }
    return;
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writing the output over the input would destroy the audio before it is read.
bool SameFile(std::FILE* input, const std::string& outputPath) {
  struct stat in {}, out {};
  const int status = outputPath == "-" ? fstat(STDOUT_FILENO, &out) : stat(outputPath.c_str(), &out);
  return fstat(fileno(input), &in) == 0 && status == 0 && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

void Report(const FatalError& error, std::FILE* console) {
  std::fflush(stdout);
  if (error.Stream() == MessageStream::Stdout) std::fputs(error.Text().c_str(), console);
  if (error.Stream() == MessageStream::Stderr) std::fputs(error.Text().c_str(), stderr);
  std::fflush(console);
}

// std::bad_alloc from any allocation ends the run with this message.
constexpr const char* kOutOfMemory = "error in memory allocation, program terminated";

DecodeOptions ReadDecodeOptions(const std::vector<std::string>& options) {
  return {FindFlagOption(options, "-s") != 0, FindValueOption(options, "-T"), FindFlagOption(options, "-F") != 0};
}

// What a run made: the coding of a compression, or an extraction's report.
struct Outcome {
  WavCoding coding;
  DecodeReport decoded;
};

Outcome Code(const std::vector<std::string>& options, ByteSource& input, ByteSink& output, std::FILE* console) {
  try {
    if (FindFlagOption(options, "-x")) return {{}, DecodeStream(input, output, ReadDecodeOptions(options), console)};
    return {EncodeFile(input, output, ReadEncoderOptions(options), FindFlagOption(options, "-w") != 0, console), {}};
  } catch (const std::bad_alloc&) {
    FatalExit(kOutOfMemory);
  }
}

// -F: the output holds every segment that checked out and silence for the
// damaged ones, and the run still fails.
[[noreturn]] void DamagedSegments(const DecodeReport& report) {
  FatalExit(Format("damaged compressed file: %zu damaged segment%s written as silence, program terminated",
                   report.damaged.size(), report.damaged.size() == 1 ? "" : "s"));
}

// Decodes the stream in written (from its start) and compares it with the input.
void Verify(std::FILE* written, InputFile& inputFile, const WavCoding& coding, std::FILE* console) {
  if (fseeko(written, 0, SEEK_SET) != 0) FatalExit("error reading back the output file, program terminated");
  FileSource stream(written);
  inputFile.Restart();
  FileSource input(inputFile.Get());
  const auto failed = [&] { std::fprintf(console, "\nverification      : FAILED"); };
  Verification result;
  try {
    result = VerifyStream(stream, input, coding);
  } catch (const FatalError&) {
    failed();  // the decoder's own message follows
    throw;
  }
  if (!result.identical) {
    failed();
    FatalExit("verification failed: the written stream does not decode to the input, program terminated");
  }
  std::fprintf(console, "\nverification      : the stream decodes to the input exactly (%llu bytes, CRC-32 %08X)",
               static_cast<unsigned long long>(result.bytes), result.crc);
}

void CopyAll(std::FILE* from, std::FILE* to) {
  if (fseeko(from, 0, SEEK_SET) != 0) FatalExit("error reading back the output file, program terminated");
  FileSource source(from);
  FileSink sink(to);
  PassBytes(source, UINT64_MAX, &sink);
  sink.Flush();
}

void Run(const std::vector<std::string>& args, std::FILE* console) {
  const std::vector<std::string> options(args.begin(), args.end() - 2);
  WarnAboutArguments(options);
  const std::string& inputPath = args[args.size() - 2];
  const std::string& outputPath = args.back();
  const bool extract = FindFlagOption(options, "-x");
  const bool wav = !extract && FindFlagOption(options, "-w");
  const bool verify = !extract && FindFlagOption(options, "-v");
  if (!extract) RefuseWhatIsNoCount(options, "-d", "number of discarded bytes");
  RefuseWhatIsNoCount(options, "-T", "number of threads");
  InputFile inputFile(inputPath);
  if (SameFile(inputFile.Get(), outputPath)) {
    FatalExit("input and output are the same file, program terminated");
  }
  // Before a pipe is read: an output that cannot be written costs no work.
  OutputFile outputFile(outputPath);
  // A pipe has no size, cannot seek (for the WAV chunks after a stream's
  // audio) and cannot be read twice (for -v); -n codes from it directly.
  if (inputFile.IsPipe() && (extract || wav || verify || FindValueOption(options, "-n") == 0)) inputFile.Spool();
  FileSource input(inputFile.Get());
  if (!extract && !wav && StartsWithWavHeader(input)) {
    std::fputs("the input starts with a WAV header: -w would take its channels and sample width and keep it\n",
               stderr);
  }
  // With -v nothing reaches a device or a pipe before the stream is verified.
  const File verified(verify && !outputFile.Replaces() ? std::tmpfile() : nullptr);
  if (verify && !outputFile.Replaces() && !verified) {
    FatalExit("error creating a temporary copy of the output, program terminated");
  }
  std::FILE* written = verified ? verified.get() : outputFile.Get();

  const bool timing = FindFlagOption(options, "-t");
  const std::time_t start = timing ? std::time(nullptr) : 0;
  // The temporary file is synced before it replaces the output.
  FileSink output(written, outputFile.Replaces());
  Outcome outcome;
  try {
    outcome = Code(options, input, output, console);
    output.Flush();
    if (verify) Verify(written, inputFile, outcome.coding, console);
    if (verified) CopyAll(verified.get(), outputFile.Get());
  } catch (const FatalError& error) {
    // What was decoded so far stays in an output written directly, unless
    // the output itself failed (its bytes are never sent twice). A failing
    // flush is reported after the first error.
    if (!outputFile.Replaces() && !verified && !output.Failed()) {
      try {
        output.Flush();
      } catch (const FatalError&) {
        Report(error, console);
        throw;
      }
    }
    throw;
  }
  outputFile.Commit();
  if (timing) std::fprintf(console, "\nexecution time    : %ld seconds", static_cast<long>(std::time(nullptr) - start));
  if (!outcome.decoded.damaged.empty()) DamagedSegments(outcome.decoded);
}

// -i: each file named is a stream to decode and check, writing nothing.
// Returns whether every one is intact.
bool TestStreams(const std::vector<std::string>& args, std::FILE* console) {
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsOneOf(args[i], kValueOptions)) {
      ++i;
    } else if (args[i] == "-" || args[i].empty() || args[i][0] != '-') {
      names.push_back(args[i]);
    }
  }
  DecodeOptions options = ReadDecodeOptions(args);
  options.recover = false;
  bool intact = true;
  for (const std::string& name : names) {
    if (names.size() > 1) std::fprintf(console, "\n%s:", name.c_str());
    try {
      InputFile file(name);
      if (file.IsPipe()) file.Spool();
      FileSource input(file.Get());
      DiscardingSink nowhere;
      DecodeStream(input, nowhere, options, console);
      std::fprintf(console, "\nresult            : intact");
    } catch (const FatalError& error) {
      Report(error, console);
      intact = false;
    } catch (const std::bad_alloc&) {
      std::fprintf(console, "\n%s\n", kOutOfMemory);
      intact = false;
    }
    std::fprintf(console, "\n");
  }
  return intact;
}

}  // namespace

int FindFlagOption(const std::vector<std::string>& options, const std::string& text) {
  for (const std::string& option : options) {
    if (option == text) return 1;
  }
  return 0;
}

int32_t FindValueOption(const std::vector<std::string>& options, const std::string& text) {
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i] == text) return i + 1 < options.size() ? ParseLeadingInteger(options[i + 1]) : 0;
  }
  return 0;
}

int RunCommandLine(int argc, char** argv) {
  // The data stream on standard output stays clean: the console is then
  // standard error.
  std::FILE* console = argc >= 3 && std::strcmp(argv[argc - 1], "-") == 0 ? stderr : stdout;
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || FindFlagOption(args, "-h")) {
      PrintUsage();
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (FindFlagOption(args, "-i")) return TestStreams(args, console) && std::fflush(console) == 0 ? 0 : 1;
    if (args.size() < 2) return 1;
    Run(args, console);
  } catch (const FatalError& error) {
    Report(error, console);
    return error.Status();
  } catch (const std::bad_alloc&) {
    // Without allocating: memory may still be short.
    std::fflush(stdout);
    std::fprintf(console, "\n%s\n", kOutOfMemory);
    std::fflush(console);
    return 1;
  }
  std::fprintf(console, "\nready\n");
  return std::fflush(console) == 0 ? 0 : 1;
}

}  // namespace zevo
