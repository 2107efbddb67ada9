#include "programs/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "decode/decoder.h"
#include "encode/encoder.h"
#include "encode/file_encoder.h"
#include "encode/verify.h"
#include "encode/wav_input.h"
#include "programs/arguments.h"
#include "programs/habit_checks.h"
#include "programs/input_file.h"
#include "programs/output_file.h"
#include "programs/output_names.h"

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
  std::fputs(
      "\nFiles:\n"
      "  zevo -w -j *.wav     compresses each file to NAME.zev\n"
      "  zevo -x music.zev    restores music.wav (or music.raw)\n"
      "  zevo -i *.zev        tests each stream, writes nothing\n"
      "  An existing file is replaced only with -f. Two names are an input and its\n"
      "  output; - is standard input or output.\n"
      "More options:\n"
      "  -e, --extra          extra compression (same format, smaller, slower)\n"
      "  -T, --threads N      worker threads (0 = all cores, the default)\n"
      "  -v, --verify         decodes the written stream and compares it\n"
      "  -f, --force          replaces existing files, compresses a stream again\n"
      "  -Q, --quiet          prints errors only\n"
      "  -F, --recover        with -x: goes on past damage (silence in its place)\n"
      "  -p, --plain          writes the stream without the integrity block\n"
      "  --delete-input       removes each input once its output is written and checked\n"
      "  --rate N             the sample rate of raw audio, kept in the stream\n"
      "  --tag NAME=VALUE     a tag kept in the stream (repeatable)\n"
      "  --help, --version\n",
      stdout);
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

// Blanks, one optional sign and decimal digits, nothing else, within
// [least, most]: a count as -d, -T and --rate take it.
bool IsCount(const std::string& text, int64_t least, int64_t most) {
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
  if (negative) value = -value;
  return value >= least && value <= most;
}

// The value of the first option, when there is one (a known option after
// it is no value, as for FindValueOption's callers).
const std::string* ValueOf(const std::vector<std::string>& options, const char* option) {
  for (size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] == option) return IsKnownOption(options[i + 1]) ? nullptr : &options[i + 1];
  }
  return nullptr;
}

// A value of -d or -T that is no count would otherwise saturate or read as
// 0 (nothing discarded, every core) in silence.
void RefuseWhatIsNoCount(const std::vector<std::string>& options, const char* option, const char* what) {
  const std::string* value = ValueOf(options, option);
  if (value != nullptr && !IsCount(*value, INT32_MIN, INT32_MAX)) {
    FatalExit(Format("invalid %s (%s %s), program terminated", what, option, value->c_str()));
  }
}

// --rate and every --tag.
StreamMetadata ReadMetadata(const std::vector<std::string>& options) {
  StreamMetadata metadata;
  if (const std::string* rate = ValueOf(options, "--rate"); rate != nullptr) {
    if (!IsCount(*rate, 1, UINT32_MAX)) {
      FatalExit(Format("invalid sample rate (--rate %s), program terminated", rate->c_str()));
    }
    metadata.sampleRate = static_cast<uint32_t>(std::stoll(*rate));
  }
  for (size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] == "--tag") metadata.tags.push_back(options[++i]);
  }
  return metadata;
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
  o.metadata = ReadMetadata(options);
  return o;
}

// What the options ask of every file of a run, read and checked once.
struct Settings {
  explicit Settings(const std::vector<std::string>& given)
      : options(given),
        extract(FindFlagOption(options, "-x") != 0),
        wav(!extract && FindFlagOption(options, "-w") != 0),
        deleteInput(FindFlagOption(options, "--delete-input") != 0),
        // The input goes only once its output is known to be right.
        verify(!extract && (FindFlagOption(options, "-v") != 0 || deleteInput)),
        force(FindFlagOption(options, "-f") != 0),
        quiet(FindFlagOption(options, "-Q") != 0),
        timing(FindFlagOption(options, "-t") != 0),
        decoding{FindFlagOption(options, "-s") != 0, FindValueOption(options, "-T"),
                 FindFlagOption(options, "-F") != 0} {
    if (!extract) RefuseWhatIsNoCount(options, "-d", "number of discarded bytes");
    RefuseWhatIsNoCount(options, "-T", "number of threads");
    if (!extract) encoding = ReadEncoderOptions(options);
  }

  std::vector<std::string> options;
  bool extract, wav, deleteInput, verify, force, quiet, timing;
  DecodeOptions decoding;
  EncoderOptions encoding;
};

void WarnAboutOptions(const std::vector<std::string>& options) {
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    if (IsValueOption(word) && i + 1 < options.size() && !IsKnownOption(options[i + 1])) {
      ++i;  // its value
    } else if (!IsKnownOption(word)) {
      std::fprintf(stderr, "ignoring %s %s\n", IsFileName(word) ? "stray argument" : "unknown option", word.c_str());
    }
  }
}

// Where a run's words go: the report (the statistics, the version report,
// progress; none with -Q or for each of several files) and the messages
// (the program's own, and failures).
struct Console {
  std::FILE* report = stdout;
  std::FILE* messages = stdout;
  // With several files: each failure is one line on standard error, after
  // the file's name.
  std::string file;

  // The data on standard output stays clean.
  void AwayFromStandardOutput() {
    if (report != nullptr) report = stderr;
    messages = stderr;
  }
  void Fail(const FatalError& error) const {
    if (!file.empty()) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error.Reason().c_str());
      return;
    }
    std::fflush(stdout);
    if (error.Stream() == MessageStream::Stdout) std::fputs(error.Text().c_str(), messages);
    if (error.Stream() == MessageStream::Stderr) std::fputs(error.Text().c_str(), stderr);
    std::fflush(messages);
  }
};

// std::bad_alloc from any allocation ends the file's run with this message.
constexpr const char* kOutOfMemory = "error in memory allocation, program terminated";

[[noreturn]] void Refuse(const std::string& message) { throw FatalError(message + "\n", MessageStream::Stderr, 1); }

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

// What a file's run made: the coding of a compression, or an extraction's
// report, and what its summary line tells.
struct Outcome {
  WavCoding coding;
  DecodeReport decoded;
  std::string output;
  uint64_t read = 0, written = 0;
};

void Code(const Settings& s, ByteSource& input, ByteSink& output, std::FILE* report, Outcome& outcome) {
  try {
    if (s.extract) {
      outcome.decoded = DecodeStream(input, output, s.decoding, report);
    } else {
      outcome.coding = EncodeFile(input, output, s.encoding, s.wav, report);
    }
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
void Verify(std::FILE* written, InputFile& inputFile, const WavCoding& coding, std::FILE* report) {
  if (fseeko(written, 0, SEEK_SET) != 0) FatalExit("error reading back the output file, program terminated");
  FileSource stream(written);
  inputFile.Restart();
  FileSource input(inputFile.Get());
  const auto failed = [&] {
    if (report != nullptr) std::fprintf(report, "\nverification      : FAILED");
  };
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
  if (report != nullptr) {
    std::fprintf(report, "\nverification      : the stream decodes to the input exactly (%llu bytes, CRC-32 %08X)",
                 static_cast<unsigned long long>(result.bytes), result.crc);
  }
}

void CopyAll(std::FILE* from, std::FILE* to) {
  if (fseeko(from, 0, SEEK_SET) != 0) FatalExit("error reading back the output file, program terminated");
  FileSource source(from);
  FileSink sink(to);
  PassBytes(source, UINT64_MAX, &sink);
  sink.Flush();
}

// The output's name when only the input is named.
std::string AutomaticName(const Settings& s, const std::string& input, std::FILE* file) {
  if (input == "-") Refuse("standard input has no name to name its output after: zevo [options] - OUTPUT");
  if (!s.extract) return CompressedName(input);
  FileSource stream(file);
  return RestoredName(input, stream);
}

// --delete-input, once the output is in place: a compression was verified;
// an extraction only counts when the stream's integrity block vouched for
// every sample.
void DeleteInput(const Settings& s, const std::string& input, const Outcome& outcome) {
  if (s.extract && (!outcome.decoded.checked || !outcome.decoded.damaged.empty())) {
    Refuse("kept " + input + ": its stream has no integrity block to show that the restored file is whole");
  }
  if (std::remove(input.c_str()) != 0) {
    Refuse(Format("cannot remove the input file %s (%s)", input.c_str(), SystemErrorText(errno).c_str()));
  }
}

// The coding itself, into a file that is committed only when all went well.
void CodeInto(const Settings& s, InputFile& inputFile, FileSource& input, OutputFile& outputFile, Console& console,
              Outcome& outcome) {
  // With -v nothing reaches a device or a pipe before the stream is verified.
  const File verified(s.verify && !outputFile.Replaces() ? std::tmpfile() : nullptr);
  if (s.verify && !outputFile.Replaces() && !verified) {
    FatalExit("error creating a temporary copy of the output, program terminated");
  }
  std::FILE* written = verified ? verified.get() : outputFile.Get();
  // The temporary file is synced before it replaces the output.
  FileSink output(written, outputFile.Replaces());
  try {
    Code(s, input, output, console.report, outcome);
    output.Flush();
    outcome.read = input.Position();
    outcome.written = output.Position();
    if (s.verify) Verify(written, inputFile, outcome.coding, console.report);
    if (verified) CopyAll(verified.get(), outputFile.Get());
  } catch (const FatalError& error) {
    // What was decoded so far stays in an output written directly, unless
    // the output itself failed (its bytes are never sent twice). A failing
    // flush is reported after the first error.
    if (!outputFile.Replaces() && !verified && !output.Failed()) {
      try {
        output.Flush();
      } catch (const FatalError&) {
        console.Fail(error);
        throw;
      }
    }
    throw;
  }
}

// One input into one output: named (the two-name form), or named after the
// input. Every refusal comes before anything is written.
Outcome CodeFile(const Settings& s, const std::string& inputPath, const std::string* named, Console& console) {
  InputFile inputFile(inputPath);
  struct stat inputInfo {};
  const bool regularInput = fstat(fileno(inputFile.Get()), &inputInfo) == 0 && S_ISREG(inputInfo.st_mode);
  // A pipe has no size, cannot seek (for the WAV chunks after a stream's
  // audio) and cannot be read twice (for -v); -n codes from it directly.
  const bool spool =
      inputFile.IsPipe() && (s.extract || s.wav || s.verify || FindValueOption(s.options, "-n") == 0);
  // The stream's first bytes name the output of an extraction.
  if (named == nullptr && spool) inputFile.Spool();
  Outcome outcome;
  outcome.output = named != nullptr ? *named : AutomaticName(s, inputPath, inputFile.Get());
  if (IsStandardOutput(outcome.output)) console.AwayFromStandardOutput();
  // A stream's automatic name is its own: it is refused as a stream, not as
  // its own output.
  const bool probeFirst = !s.extract && !s.force && named == nullptr && !inputFile.IsPipe();
  if (probeFirst) {
    FileSource probe(inputFile.Get());
    RefuseToCompressAStream(inputPath, probe);
  }
  if (SameFile(inputFile.Get(), outcome.output)) {
    FatalExit("input and output are the same file, program terminated");
  }
  if (!s.force) RefuseToReplace(outcome.output, named == nullptr, s.extract);
  // Before a pipe is read: an output that cannot be written costs no work.
  OutputFile outputFile(outcome.output);
  if (spool && inputFile.IsPipe()) inputFile.Spool();
  FileSource input(inputFile.Get());
  if (!s.extract && !s.force && !probeFirst) RefuseToCompressAStream(inputPath, input);
  if (s.deleteInput && (!outputFile.Replaces() || inputPath == "-")) {
    Refuse("--delete-input removes an input file only once its output is a file: " + outcome.output + " is none");
  }
  if (!s.extract && !s.wav && !s.quiet && StartsWithWavHeader(input)) {
    std::fputs("the input starts with a WAV header: -w would take its channels and sample width and keep it\n",
               stderr);
  }
  const std::time_t start = s.timing ? std::time(nullptr) : 0;
  CodeInto(s, inputFile, input, outputFile, console, outcome);
  if (regularInput) outputFile.CarryOver(inputInfo);
  outputFile.Commit();
  if (s.timing && console.report != nullptr) {
    std::fprintf(console.report, "\nexecution time    : %ld seconds", static_cast<long>(std::time(nullptr) - start));
  }
  if (!outcome.decoded.damaged.empty()) DamagedSegments(outcome.decoded);
  if (s.deleteInput) DeleteInput(s, inputPath, outcome);
  return outcome;
}

// The line that each file of a run with automatic names ends with.
void PrintSummary(const Settings& s, const std::string& input, const Outcome& outcome, std::FILE* to) {
  if (s.extract) {
    std::fprintf(to, "%s -> %s: %llu bytes, %s\n", input.c_str(), outcome.output.c_str(),
                 static_cast<unsigned long long>(outcome.written),
                 outcome.decoded.checked ? "intact" : "not checked (no integrity block)");
    return;
  }
  const double percent = outcome.read == 0 ? 0 : 100.0 * static_cast<double>(outcome.written) / outcome.read;
  std::fprintf(to, "%s -> %s: %llu to %llu bytes (%.1f %%)\n", input.c_str(), outcome.output.c_str(),
               static_cast<unsigned long long>(outcome.read), static_cast<unsigned long long>(outcome.written),
               percent);
}

// Runs one file, reporting its failure; returns whether it succeeded.
template <typename Body>
bool Attempt(Console& console, Body&& body) {
  try {
    body();
    return true;
  } catch (const FatalError& error) {
    console.Fail(error);
  } catch (const std::bad_alloc&) {
    // Without allocating: memory may still be short.
    std::fflush(stdout);
    if (console.file.empty()) {
      std::fprintf(console.messages, "\n%s\n", kOutOfMemory);
    } else {
      std::fprintf(stderr, "%s: error in memory allocation\n", console.file.c_str());
    }
    std::fflush(console.messages);
  }
  return false;
}

// Each name an input, its output named after it. One file gets the whole
// report, several one line each; every file is tried.
int CodeEach(const Settings& s, const std::vector<std::string>& names) {
  bool allDone = true;
  for (const std::string& name : names) {
    Console console;
    if (names.size() > 1) console.file = name;
    if (s.quiet || names.size() > 1) console.report = nullptr;
    allDone &= Attempt(console, [&] {
      const Outcome outcome = CodeFile(s, name, nullptr, console);
      if (s.quiet) return;
      if (names.size() == 1) std::fputc('\n', console.messages);
      PrintSummary(s, name, outcome, console.messages);
    });
    if (names.size() == 1 && !allDone) return 1;
  }
  return allDone && std::fflush(stdout) == 0 ? 0 : 1;
}

// -i: each name a stream to decode and check, writing nothing. One stream
// gets the whole report, several one line each.
int TestStreams(const Settings& s, const std::vector<std::string>& names) {
  DecodeOptions options = s.decoding;
  options.recover = false;
  bool intact = true;
  for (const std::string& name : names) {
    Console console;
    if (names.size() > 1) console.file = name;
    if (s.quiet || names.size() > 1) console.report = nullptr;
    const bool passed = Attempt(console, [&] {
      InputFile file(name);
      if (file.IsPipe()) file.Spool();
      FileSource input(file.Get());
      DiscardingSink nowhere;
      DecodeReport report;
      try {
        report = DecodeStream(input, nowhere, options, console.report);
      } catch (const std::bad_alloc&) {
        FatalExit(kOutOfMemory);
      }
      if (console.report != nullptr) std::fprintf(console.report, "\nresult            : intact");
      if (names.size() > 1 && !s.quiet) {
        std::printf("%s: intact%s\n", name.c_str(),
                    report.checked ? "" : " (no integrity block: decoded without a check)");
      }
    });
    intact &= passed;
    if (names.size() == 1 && (!s.quiet || !passed)) std::fprintf(stdout, "\n");
  }
  return intact && std::fflush(stdout) == 0 ? 0 : 1;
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

namespace {

int Run(const std::vector<std::string>& words, Console& console) {
  const Arguments arguments = SortArguments(words);
  const std::vector<std::string>& options = arguments.options;
  const std::vector<std::string>& names = arguments.names;
  // The data stream on standard output stays clean.
  if (arguments.twoNames && IsStandardOutput(names[1])) console.AwayFromStandardOutput();
  if (words.empty() || FindFlagOption(options, "-h")) {
    PrintUsage();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (FindFlagOption(options, "--version")) {
    std::printf("zevo %s (the ZEVO 1.61 command line, stream format 1.6)\n", ZEVO_VERSION_TEXT);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const bool quiet = FindFlagOption(options, "-Q") != 0;
  if (!quiet) WarnAboutOptions(options);
  std::optional<Settings> settings;
  if (!Attempt(console, [&] { settings.emplace(options); })) return 1;
  if (FindFlagOption(options, "-i")) return TestStreams(*settings, names);
  if (names.empty()) {
    std::fputs("no input file named: zevo [options] FILE... (zevo -h tells more)\n", stderr);
    return 1;
  }
  if (!arguments.twoNames) return CodeEach(*settings, names);
  if (quiet) console.report = nullptr;
  if (!Attempt(console, [&] { CodeFile(*settings, names[0], &names[1], console); })) return 1;
  if (!quiet) std::fprintf(console.messages, "\nready\n");
  return std::fflush(console.messages) == 0 ? 0 : 1;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  Console console;
  int status = 1;
  Attempt(console, [&] { status = Run(std::vector<std::string>(argv + 1, argv + argc), console); });
  return status;
}

}  // namespace zevo
