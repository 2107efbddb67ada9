#include "encode/encoder.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/fatal.h"
#include "common/frame_pipeline.h"
#include "common/progress.h"
#include "common/thread_count.h"
#include "encode/frame_encoder.h"
#include "format/format.h"
#include "format/pcm.h"
#include "format/stream_header.h"

namespace zevo {

namespace {

// The options after validation, with the defaults applied.
struct Settings {
  ChannelMode mode = ChannelMode::MonoInput;
  uint8_t flags = 0;
  int N = 2048;
  int depth = 3;
  int64_t skip = 0;
  bool swap = false;
  int bytesPerSample = 2;
  int savedBytes = 0;
  int64_t sampleCount = 0;  // -n, 0: from the file size
  int threads = 1;
  bool extra = false;
  bool chooseN = false;  // -e without -b: N is chosen by a trial
  bool trial = false;    // coding for that trial

  CoderKind Coder() const {
    return !extra ? CoderKind::Standard : trial ? CoderKind::ExtraUnpolished : CoderKind::Extra;
  }

  bool StereoInput() const { return mode != ChannelMode::MonoInput; }
  // Bytes of one sample of every input channel.
  int InputFrameBytes() const { return bytesPerSample * (StereoInput() ? 2 : 1); }
  int CodedChannels() const {
    return mode == ChannelMode::SeparateStereo || mode == ChannelMode::JointStereo ? 2 : 1;
  }
};

bool IsPowerOfTwoIn(int n, int lowest, int highest) {
  return n >= lowest && n <= highest && (n & (n - 1)) == 0;
}

int Log2(int n) {
  int logm = 0;
  while ((1 << logm) < n) ++logm;
  return logm;
}

void SetFrameLength(Settings& s, int N) {
  s.N = N;
  s.flags = static_cast<uint8_t>((s.flags & ~kFrameLengthMask) | (Log2(N) - kMinLogm));
}

// -e without -b: 4096 (or 2048 by the trial below). At depth 1 a short -n
// keeps the default's length, which it would pass at 2048 but not at 4096.
int ExtraFrameLength(const EncoderOptions& options, int depth) {
  if (depth == 1 && options.sampleCount != 0 && options.sampleCount < 4096) return 2048;
  return 4096;
}

ChannelMode DeriveChannelMode(const EncoderOptions& options) {
  if (options.channels != 2) return ChannelMode::MonoInput;
  if (options.monoChannel == 1) return ChannelMode::FirstChannelOnly;
  if (options.monoChannel == 2) return ChannelMode::SecondChannelOnly;
  return options.jointStereo > 0 ? ChannelMode::JointStereo : ChannelMode::SeparateStereo;
}

Settings Validate(const EncoderOptions& options) {
  Settings s;
  if (options.monoChannel < 0 || options.monoChannel > 2) {
    FatalExit("invalid mono channel number, program terminated");
  }
  if (options.channels < 0 || options.channels > 2) FatalExit("invalid number of channels, program terminated");
  s.mode = DeriveChannelMode(options);
  if (s.CodedChannels() == 2) s.flags |= kStereoFlag;
  if (s.mode == ChannelMode::JointStereo) s.flags |= kJointStereoFlag;
  if (options.sampleCount < 0 || options.sampleCount == 1) {
    FatalExit("invalid number of samples, program terminated");
  }
  if (options.discardBytes < 0) FatalExit("invalid number of discarded bytes, program terminated");
  if (options.savedBytes < 0 || options.savedBytes > kMaxSavedBytes) {
    FatalExit("invalid number of saved bytes, program terminated");
  }
  if (options.discardBytes != 0 && options.savedBytes != 0) {
    FatalExit("-d and -u cannot be combined (both set where the samples begin), program terminated");
  }
  s.skip = options.discardBytes;
  if (options.savedBytes != 0) {
    s.skip = options.savedBytes;
    s.savedBytes = options.savedBytes;
    s.flags |= kSavedBytesFlag;
  }
  if (options.adaptationDepth < 0 || options.adaptationDepth > 3) {
    FatalExit("invalid adaptation depth, program terminated");
  }
  s.depth = options.adaptationDepth == 0 ? 3 : options.adaptationDepth;
  s.extra = options.extra != 0;
  s.N = options.blockLength != 0 ? options.blockLength : s.extra ? ExtraFrameLength(options, s.depth) : 2048;
  s.chooseN = s.extra && options.blockLength == 0 && s.N == 4096;
  if (s.depth > 1) {
    if (!IsPowerOfTwoIn(s.N, 512, 4096)) FatalExit("invalid maximum block length, program terminated");
    s.flags |= kAdaptiveBlocksFlag;
  } else if (!IsPowerOfTwoIn(s.N, 128, 4096) || (options.sampleCount != 0 && options.sampleCount < s.N)) {
    FatalExit("invalid block length, program terminated");
  }
  SetFrameLength(s, s.N);
  s.swap = options.swapBytes != 0;
  if (options.eightBit != 0) {
    s.flags |= kEightBitFlag;
    s.swap = false;
    s.bytesPerSample = 1;
  }
  s.sampleCount = options.sampleCount;
  s.threads = ResolveThreadCount(options.threads);
  return s;
}

[[noreturn]] void SavedBytesMissing(uint64_t got, int savedBytes) {
  FatalExit(Format("the input file holds only %llu of the %d bytes to be saved, program terminated",
                   static_cast<unsigned long long>(got), savedBytes));
}

// Samples per channel in the rest of the input after the skipped bytes.
// Bytes that do not make a whole sample would be lost, so they are refused.
int64_t CountSamples(const Settings& s, ByteSource& input) {
  const std::optional<uint64_t> size = input.Remaining();
  if (!size) FatalExit("the size of the input file cannot be determined; -n gives the sample count, program terminated");
  const int64_t bytes = static_cast<int64_t>(*size) - s.skip;
  if (bytes < 0) {
    if (s.savedBytes != 0) SavedBytesMissing(*size, s.savedBytes);
    FatalExit(Format("the input file holds %lld bytes, fewer than the %lld to be skipped, program terminated",
                     static_cast<long long>(*size), static_cast<long long>(s.skip)));
  }
  const int64_t frameBytes = s.InputFrameBytes();
  const int64_t leftover = bytes % frameBytes;
  if (leftover != 0) {
    FatalExit(Format("the input ends with %lld byte(s) that do not make a whole %s; -n codes an explicit "
                     "sample count, program terminated",
                     static_cast<long long>(leftover), s.StereoInput() ? "stereo sample pair" : "sample"));
  }
  const int64_t n = bytes / frameBytes;
  if (n > static_cast<int64_t>(UINT32_MAX)) {
    FatalExit(Format("the input holds %lld samples per channel, more than a stream can announce (%lu), "
                     "program terminated",
                     static_cast<long long>(n), static_cast<unsigned long>(UINT32_MAX)));
  }
  return n;
}

// The length of the final partial frame: the shortest of N/4, N/2 and N
// that holds rem samples, when the depth allows it.
int FinalFrameLength(int N, int rem, bool adaptive) {
  if (!adaptive) return N;
  if (rem <= N / 4 && N >= 512) return N / 4;
  if (rem <= N / 2 && N >= 256) return N / 2;
  return N;
}

// Reads the frames, has them coded and writes their records in order.
class StreamEncoder {
 public:
  StreamEncoder(const Settings& settings, ByteSource& input, ByteSink& output, std::FILE* console)
      : s_(settings), input_(input), output_(output), progress_(console) {}

  // Codes n samples per channel; returns how many the input really held.
  int64_t EncodeFrames(int64_t n);

 private:
  struct FrameSlot {
    FrameSamples samples;
    FrameBytes bytes;
    std::exception_ptr error;  // of the frame coder, after what it wrote
  };
  // A worker's task: consecutive frames, the first count of them in use.
  struct TaskSlot {
    explicit TaskSlot(int n) : frames(static_cast<size_t>(n)) {}
    std::vector<FrameSlot> frames;
    int count = 0;
  };
  int64_t CodeInOrder(int64_t frames, int rem);
  int64_t CodeInParallel(int64_t frames, int rem, int workers);
  int FramesPerTask() const;
  void PrepareSlots(std::vector<FrameSlot>& slots) const;
  int ReadFrame(int64_t f, int64_t frames, int rem, FrameSamples& frame);
  int64_t ReadTask(int64_t f, int64_t frames, int rem, TaskSlot& task);
  static void CodeFrame(FrameCoder& coder, FrameSlot& slot);
  void WriteFrame(FrameSlot& slot);

  const Settings& s_;
  ByteSource& input_;
  ByteSink& output_;
  Progress progress_;
  int64_t total_ = 0;      // samples of all coded channels
  int64_t processed_ = 0;  // of those, coded so far
  std::vector<uint8_t> buff_;
};

// Threads pay off only with a few tasks for each: a worker costs its start
// and its coder's workspaces.
constexpr int64_t kTasksPerWorker = 4;
// Tasks in flight per worker: enough that a slow task does not stall the
// others; the reading thread wakes for one task per worker.
constexpr int kSlotsPerWorker = 3;
// Samples (of all coded channels) that make a worker's task at least: a
// short frame costs less than handing it over (locks, wake-ups, the
// writing in order), so a task holds several (four 2048-sample mono frames).
constexpr int kTaskSamples = 8192;

int64_t StreamEncoder::EncodeFrames(int64_t n) {
  const int64_t frames = (n + s_.N - 1) / s_.N;
  const int rem = static_cast<int>(n % s_.N);
  total_ = n * s_.CodedChannels();
  progress_.Start("encoding");
  const int64_t tasks = (frames + FramesPerTask() - 1) / FramesPerTask();
  const int workers = static_cast<int>(std::min<int64_t>(s_.threads, tasks / kTasksPerWorker));
  return workers > 1 ? CodeInParallel(frames, rem, workers) : CodeInOrder(frames, rem);
}

int64_t StreamEncoder::CodeInOrder(int64_t frames, int rem) {
  std::vector<FrameSlot> slots(1);
  PrepareSlots(slots);
  FrameSlot& slot = slots[0];
  const std::unique_ptr<FrameCoder> coder = MakeFrameCoder(s_.mode, s_.N, s_.Coder());
  int64_t samplesRead = 0;
  for (int64_t f = 0; f < frames; ++f) {
    samplesRead += ReadFrame(f, frames, rem, slot.samples);
    CodeFrame(*coder, slot);
    WriteFrame(slot);
  }
  return samplesRead;
}

// This thread reads the frames, a task of a few at a time, the workers code
// them, and each task is written in order by the worker that completes the
// next one.
int64_t StreamEncoder::CodeInParallel(int64_t frames, int rem, int workers) {
  std::vector<TaskSlot> slots;
  for (int i = 0; i < kSlotsPerWorker * workers; ++i) {
    slots.emplace_back(FramesPerTask());
    PrepareSlots(slots.back().frames);
  }
  // Each worker makes its coder in its first task.
  std::vector<std::unique_ptr<FrameCoder>> coders(static_cast<size_t>(workers));
  FramePipeline pipeline(
      workers, static_cast<int>(slots.size()), workers,
      [&](int worker, int s) {
        std::unique_ptr<FrameCoder>& coder = coders[static_cast<size_t>(worker)];
        if (!coder) coder = MakeFrameCoder(s_.mode, s_.N, s_.Coder());
        for (int j = 0; j < slots[s].count; ++j) CodeFrame(*coder, slots[s].frames[j]);
      },
      [&](int s) {
        for (int j = 0; j < slots[s].count; ++j) WriteFrame(slots[s].frames[j]);
      });
  int64_t samplesRead = 0;
  for (int64_t f = 0; f < frames; f += FramesPerTask()) {
    const int s = pipeline.AcquireSlot();
    try {
      samplesRead += ReadTask(f, frames, rem, slots[s]);
    } catch (...) {
      pipeline.Submit(s);  // the frames read before the failure,
      pipeline.Finish();   // and all before them, are written first
      throw;
    }
    pipeline.Submit(s);
  }
  pipeline.Finish();
  return samplesRead;
}

// -e's frames are long enough alone.
int StreamEncoder::FramesPerTask() const {
  if (s_.extra) return 1;
  return std::max(1, kTaskSamples / (s_.N * s_.CodedChannels()));
}

// Frames f, f + 1, ... into the task, as many as it holds or are left;
// returns the samples per channel that the input held. On a failure the
// task counts the frames read before it.
int64_t StreamEncoder::ReadTask(int64_t f, int64_t frames, int rem, TaskSlot& task) {
  int64_t samplesRead = 0;
  task.count = 0;
  while (task.count < static_cast<int>(task.frames.size()) && f + task.count < frames) {
    samplesRead += ReadFrame(f + task.count, frames, rem, task.frames[static_cast<size_t>(task.count)].samples);
    ++task.count;
  }
  return samplesRead;
}

// A failure of the coder is kept with the frame, for after its bytes.
void StreamEncoder::CodeFrame(FrameCoder& coder, FrameSlot& slot) {
  try {
    coder.CodeFrame(slot.samples, slot.bytes);
  } catch (const FatalError&) {
    slot.error = std::current_exception();
  }
}

void StreamEncoder::PrepareSlots(std::vector<FrameSlot>& slots) const {
  for (FrameSlot& slot : slots) {
    slot.samples.channel1.resize(static_cast<size_t>(s_.N));
    if (s_.StereoInput()) slot.samples.channel2.resize(static_cast<size_t>(s_.N));
  }
}

// Reads frame f of frames: count samples per channel, zeros up to Nf.
// Returns the samples per channel that the input held.
int StreamEncoder::ReadFrame(int64_t f, int64_t frames, int rem, FrameSamples& frame) {
  frame.Nf = s_.N;
  frame.count = s_.N;
  frame.depth = s_.depth;
  if (f == frames - 1 && rem != 0) {
    frame.count = rem;
    frame.Nf = FinalFrameLength(s_.N, rem, s_.depth > 1);
    frame.depth = 1;
  }
  const int count = frame.count;
  int16_t* channel1 = frame.channel1.data();
  int16_t* channel2 = frame.channel2.data();
  const bool eightBit = s_.bytesPerSample == 1;
  int got = 0;
  if (!s_.StereoInput()) {
    got = eightBit ? ReadMono8(channel1, count, buff_, input_) : ReadMono16(channel1, count, s_.swap, buff_, input_);
  } else {
    got = eightBit ? ReadStereo8(channel1, channel2, count, buff_, input_)
                   : ReadStereo16(channel1, channel2, count, s_.swap, buff_, input_);
    std::fill(channel2 + count, channel2 + frame.Nf, 0);
  }
  std::fill(channel1 + count, channel1 + frame.Nf, 0);
  return got;
}

// The progress figure after every record, then the records; then the
// frame coder's failure, if it had one.
void StreamEncoder::WriteFrame(FrameSlot& slot) {
  FrameBytes& bytes = slot.bytes;
  bytes.Flush();
  for (const int samples : bytes.recordSamples) {
    processed_ += samples;
    progress_.Update(processed_, total_);
  }
  output_.Write(bytes.Data().data(), bytes.Data().size());
  bytes.Clear();
  if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
}

void CopyOrSkipLeadingBytes(int savedBytes, int64_t skip, ByteSource& input, ByteSink& output) {
  if (savedBytes != 0) {
    uint8_t bytes[kMaxSavedBytes];
    const size_t got = input.Read(bytes, static_cast<size_t>(savedBytes));
    if (got != static_cast<size_t>(savedBytes)) SavedBytesMissing(got, savedBytes);
    WriteSavedBytes(bytes, savedBytes, output);
    return;
  }
  // Fewer only at the end of the input, with -n: the samples are then all missing.
  PassBytes(input, static_cast<uint64_t>(skip), nullptr);
}

void PrintStatistics(std::FILE* console, const Settings& s, int64_t n, uint64_t compressed) {
  if (console == nullptr) return;
  const int64_t uncompressed = n * s.bytesPerSample * s.CodedChannels() + s.savedBytes;
  std::fprintf(console, "\nprocessed data    : %s%ld samples (%d bit)", s.CodedChannels() == 2 ? "2 x " : "",
               static_cast<long>(n), 8 * s.bytesPerSample);
  std::fprintf(console, "\noriginal size     : %ld bytes", static_cast<long>(uncompressed));
  std::fprintf(console, "\ncompressed file   : %ld bytes", static_cast<long>(compressed));
  if (uncompressed == 0) {  // nothing to compare with
    std::fprintf(console, "\ncompression ratio : -\naverage bit rate  : - (no samples)");
    return;
  }
  std::fprintf(console, "\ncompression ratio : %.3f", static_cast<double>(uncompressed) / static_cast<double>(compressed));
  std::fprintf(console, "\naverage bit rate  : %.3f bps",
               static_cast<double>(compressed) / static_cast<double>(uncompressed) * s.bytesPerSample * 8.0);
}

// Long frames cost less side information and resolve tones better; short
// ones allow shorter sub-blocks (a frame holds at most four). Which is
// smaller depends on the music, so -e codes a few stretches of the input's
// first samples both ways and takes the length that needs fewer bytes.
// Those samples are read once and replayed to the encoder, so a pipe gives
// the same stream as a file.
constexpr int kTrialStretches = 12;
constexpr int kTrialSamples = 8192;        // per stretch and channel
constexpr int64_t kTrialWindow = 1 << 18;  // samples per channel the stretches come from

int TrialFrameLength(const Settings& s, const std::vector<uint8_t>& samples, int64_t window, int64_t n) {
  const size_t sampleBytes = static_cast<size_t>(s.InputFrameBytes());
  // A short input is coded whole, its final partial frame included.
  const int64_t stretches = n <= window ? 1 : kTrialStretches;
  const int64_t length = n <= window ? n : kTrialSamples;
  // Trial t codes stretch t / 2 at the length t % 2 selects. The trials
  // are independent, so they share the run's threads; their sizes add up
  // the same in any order.
  const int trials = static_cast<int>(2 * stretches);
  std::vector<int64_t> coded(static_cast<size_t>(trials));
  const auto codeTrial = [&](int t) {
    const int64_t i = t / 2;
    // Evenly spread, on multiples of 4096 samples.
    const int64_t first = (window - length) * i / std::max<int64_t>(1, stretches - 1) / 4096 * 4096;
    const std::span<const uint8_t> stretch(samples.data() + first * sampleBytes, length * sampleBytes);
    Settings trial = s;
    trial.N = t % 2 == 0 ? 4096 : 2048;
    trial.trial = true;
    trial.threads = 1;
    MemorySource source(stretch);
    MemorySink sink;
    StreamEncoder(trial, source, sink, nullptr).EncodeFrames(length);
    coded[static_cast<size_t>(t)] = static_cast<int64_t>(sink.Position());
  };
  const int workers = std::min(s.threads, trials);
  if (workers > 1) {
    FramePipeline pipeline(workers, trials, 1, [&](int, int t) { codeTrial(t); }, [](int) {});
    for (int t = 0; t < trials; ++t) pipeline.Submit(pipeline.AcquireSlot());
    pipeline.Finish();
  } else {
    for (int t = 0; t < trials; ++t) codeTrial(t);
  }
  int64_t bytes[2] = {};
  for (int t = 0; t < trials; ++t) bytes[t % 2] += coded[static_cast<size_t>(t)];
  return bytes[1] < bytes[0] ? 2048 : 4096;
}

}  // namespace

void EncodeStream(ByteSource& input, ByteSink& output, const EncoderOptions& options, std::FILE* console) {
  Settings s = Validate(options);
  const int64_t n = s.sampleCount != 0 ? s.sampleCount : CountSamples(s, input);
  std::vector<uint8_t> ahead;  // bytes read for the trial, replayed to the encoder
  std::optional<PrefixedSource> replay;
  int64_t skip = s.skip;  // discarded bytes still to be read
  if (s.chooseN) {
    // Discarded bytes are dropped first; saved ones (at most 255) are
    // read ahead with the samples.
    if (s.savedBytes == 0) PassBytes(input, static_cast<uint64_t>(skip), nullptr);
    skip = 0;
    const size_t sampleBytes = static_cast<size_t>(s.InputFrameBytes());
    const int64_t window = std::min(n, kTrialWindow);
    const size_t leading = static_cast<size_t>(s.savedBytes);
    ahead.resize(leading + static_cast<size_t>(window) * sampleBytes);
    ahead.resize(input.Read(ahead.data(), ahead.size()));
    if (ahead.size() == leading + static_cast<size_t>(window) * sampleBytes) {
      SetFrameLength(s, TrialFrameLength(s, {ahead.begin() + s.savedBytes, ahead.end()}, window, n));
    }
    replay.emplace(ahead, input);
  }
  ByteSource& source = replay ? static_cast<ByteSource&>(*replay) : input;
  StreamHeader header;
  header.flags = s.flags;
  header.sampleCount = static_cast<uint32_t>(n);
  WriteStreamHeader(header, output);
  CopyOrSkipLeadingBytes(s.savedBytes, skip, source, output);

  StreamEncoder encoder(s, source, output, console);
  const int64_t samplesRead = encoder.EncodeFrames(n);
  output.Flush();
  PrintStatistics(console, s, n, output.Position());
  if (console != nullptr && samplesRead < n) {
    std::fprintf(console, "\nnote              : the input held only %ld of the %ld samples per channel; "
                          "the missing samples were coded as zeros",
                 static_cast<long>(samplesRead), static_cast<long>(n));
  }
}

}  // namespace zevo
