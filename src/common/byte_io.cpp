/*
 * Moves bytes between the codec and files or memory through buffers that the base classes manage.
 * A source calls the derived Fill once its buffer is used up, keeping a short tail for Unread and
 * passing departing bytes to the observer; a sink calls Emit when its buffer runs full or is
 * flushed. Positions are offsets in the whole input or output, independent of where the buffer
 * stands. A count of 0 from Fill means the end, while a file error throws; a sink remembers its
 * first failure and repeats it.
 */
#include "common/byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/fatal.h"

namespace zevo {

namespace {

[[noreturn]] void FileFailure(const char* what) { FatalExit(FileErrorMessage(what)); }

// Large enough that the system writes big pieces, small enough that the
// write-back keeps pace with the writing.
constexpr size_t kWriteBehindBytes = size_t{1} << 20;

}  // namespace

ByteSource::ByteSource(size_t capacity) : buffer_(kHistory + capacity) {}

bool ByteSource::Refill() {
  // Keep the last bytes read, so that Unread can always step back over them.
  const size_t keep = end_ < kHistory ? end_ : kHistory;
  // The bytes about to leave go to the observer before the memmove overwrites them.
  ObserveThrough(bufferStart_ + end_ - keep);
  std::memmove(buffer_.data(), buffer_.data() + end_ - keep, keep);
  // Position() is unchanged by the move: with a capacity of 65536 the first fill can bring 65552
  // bytes; the next refill sets bufferStart_ to 65536 and pos_ to 16, again 65552.
  bufferStart_ += end_ - keep;
  pos_ = keep;
  end_ = keep + Fill(buffer_.data() + keep, buffer_.size() - keep);
  return pos_ < end_;
}

size_t ByteSource::Read(uint8_t* destination, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (pos_ == end_ && !Refill()) break;
    const size_t chunk = std::min(n - done, end_ - pos_);
    std::memcpy(destination + done, buffer_.data() + pos_, chunk);
    pos_ += chunk;
    done += chunk;
  }
  return done;
}

void ByteSource::Unread(size_t n) {
  if (n > pos_) FatalExit("internal error: input cannot step back, program terminated");
  pos_ -= n;
}

std::optional<uint64_t> ByteSource::Remaining() {
  const std::optional<uint64_t> unfetched = Unfetched();
  if (!unfetched) return std::nullopt;
  return *unfetched + (end_ - pos_);
}

void ByteSource::Rewind() {
  if (bufferStart_ == 0 && end_ == 0) return;  // nothing read yet: also works on a pipe
  SeekToStart();
  pos_ = end_ = 0;
  bufferStart_ = 0;
  observer_ = nullptr;
}

void ByteSource::Observe(ByteObserver* observer) {
  observer_ = observer;
  observed_ = Position();
}

void ByteSource::ObserveThrough(uint64_t position) {
  // observed_ only moves forward here, so bytes stepped back over and read again are not handed
  // out twice.
  if (observer_ == nullptr || position <= observed_) return;
  observer_->Read(buffer_.data() + (observed_ - bufferStart_), static_cast<size_t>(position - observed_));
  observed_ = position;
}

FileSource::FileSource(std::FILE* file) : file_(file), origin_(ftello(file)) {}

std::optional<uint64_t> FileSource::Unfetched() {
  struct stat info {};
  if (origin_ < 0 || fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // ftello counts what fread has returned, not what the FILE has buffered ahead, so this is where
  // the next Fill starts.
  const off_t at = ftello(file_);
  if (at < 0 || at > info.st_size) return std::nullopt;
  return static_cast<uint64_t>(info.st_size - at);
}

// By position on the descriptor: the FILE and its buffer stay as they are,
// so that several threads can read at once and beside the reading.
bool FileSource::ReadAt(uint64_t offset, uint8_t* destination, size_t n) {
  if (origin_ < 0) return false;
  const int descriptor = fileno(file_);
  size_t got = 0;
  while (got < n) {
    // pread may return fewer bytes than asked for, so the loop goes on until n bytes or the end of
    // the file.
    const ssize_t r = pread(descriptor, destination + got, n - got, static_cast<off_t>(origin_ + offset + got));
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      FileFailure("reading the input file");
    }
    got += static_cast<size_t>(r);
  }
  return got == n;
}

size_t FileSource::Fill(uint8_t* destination, size_t capacity) {
  // fread need not set errno when it fails; clearing it keeps an old value from reaching the
  // failure path.
  errno = 0;
  const size_t got = std::fread(destination, 1, capacity, file_);
  if (got < capacity && std::ferror(file_)) FileFailure("reading the input file");
  return got;
}

void FileSource::SeekToStart() {
  errno = 0;
  if (origin_ < 0 || fseeko(file_, origin_, SEEK_SET) != 0) FileFailure("rewinding the input file");
  std::clearerr(file_);
}

size_t MemorySource::Fill(uint8_t* destination, size_t capacity) {
  const size_t chunk = std::min(capacity, data_.size() - offset_);
  if (chunk > 0) std::memcpy(destination, data_.data() + offset_, chunk);
  offset_ += chunk;
  return chunk;
}

bool MemorySource::ReadAt(uint64_t offset, uint8_t* destination, size_t n) {
  // Written as a subtraction because offset + n could wrap around.
  if (offset > data_.size() || n > data_.size() - offset) return false;
  if (n > 0) std::memcpy(destination, data_.data() + offset, n);
  return true;
}

size_t PrefixedSource::Fill(uint8_t* destination, size_t capacity) {
  const size_t fromPrefix = std::min(capacity, prefix_.size() - offset_);
  if (fromPrefix > 0) std::memcpy(destination, prefix_.data() + offset_, fromPrefix);
  offset_ += fromPrefix;
  size_t want = capacity - fromPrefix;
  // The limit counts only bytes of rest_: with 10 prefix bytes, a limit of 5 and room for 100, a
  // fill brings at most 15.
  if (left_) want = static_cast<size_t>(std::min<uint64_t>(want, *left_));
  const size_t got = want > 0 ? rest_.Read(destination + fromPrefix, want) : 0;
  if (left_) *left_ -= got;
  return fromPrefix + got;
}

std::optional<uint64_t> PrefixedSource::Unfetched() {
  const std::optional<uint64_t> rest = rest_.Remaining();
  if (!rest) return std::nullopt;
  return prefix_.size() - offset_ + (left_ ? std::min(*left_, *rest) : *rest);
}

void PrefixedSource::SeekToStart() { FatalExit("internal error: input cannot be rewound, program terminated"); }

bool SliceSource::ReadAt(uint64_t offset, uint8_t* destination, size_t n) {
  return offset <= n_ && n <= n_ - offset && whole_.ReadAt(offset_ + offset, destination, n);
}

size_t SliceSource::Fill(uint8_t* destination, size_t capacity) {
  const size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, n_ - fetched_));
  if (want == 0 || !whole_.ReadAt(offset_ + fetched_, destination, want)) {
    // A failed piece is dropped whole, and moving fetched_ to the end makes later fills return 0
    // as well.
    fetched_ = n_;
    return 0;
  }
  fetched_ += want;
  return want;
}

template <typename F>
void ByteSink::Guarded(F&& handOver) {
  if (error_) std::rethrow_exception(error_);
  try {
    handOver();
  } catch (...) {
    error_ = std::current_exception();
    throw;
  }
}

void ByteSink::EmitBuffer() {
  Guarded([&] {
    if (pos_ > 0) Emit(buffer_.data(), pos_);
  });
  // Skipped when the hand-over throws, so the bytes stay counted once, as buffered.
  emitted_ += pos_;
  pos_ = 0;
}

void ByteSink::Write(const uint8_t* source, size_t n) {
  if (n == 0) return;  // source may then be null, which memcpy does not allow
  if (n >= buffer_.size()) {
    // The buffered bytes are older and have to go out first; the large block then bypasses the
    // buffer.
    EmitBuffer();
    Guarded([&] { Emit(source, n); });
    emitted_ += n;
    return;
  }
  if (pos_ + n > buffer_.size()) EmitBuffer();
  std::memcpy(buffer_.data() + pos_, source, n);
  pos_ += n;
}

void ByteSink::Flush() {
  EmitBuffer();
  Guarded([&] { FlushDestination(); });
}

void FileSink::Emit(const uint8_t* data, size_t n) {
  errno = 0;
  if (std::fwrite(data, 1, n, file_) != n) FileFailure("writing the output file");
  if (writeBehind_) StartWriteback(n);
}

void FileSink::FlushDestination() {
  errno = 0;
  if (std::fflush(file_) != 0) FileFailure("writing the output file");
}

// Only a hint: a failure here shows again in the closing fsync, which
// reports it. Pages already on their way are not written twice.
void FileSink::StartWriteback(size_t n) {
#ifdef __linux__
  notStarted_ += n;
  // Small pieces add up to the threshold: sixteen full buffers of 65536 bytes make the 1048576
  // that start one write-back.
  if (notStarted_ < kWriteBehindBytes) return;
  notStarted_ = 0;
  // sync_file_range sees only what the kernel already has, so the FILE's own buffer is emptied
  // first; offset 0 with length 0 covers the whole file.
  FlushDestination();
  sync_file_range(fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)n;
#endif
}

void PassBytes(ByteSource& input, uint64_t n, ByteSink* output) {
  uint8_t piece[4096];
  while (n > 0) {
    const size_t got = input.Read(piece, static_cast<size_t>(std::min<uint64_t>(n, sizeof piece)));
    // The caller is not told of an early end and has to compare positions if it matters.
    if (got == 0) return;
    if (output != nullptr) output->Write(piece, got);
    n -= got;
  }
}

}  // namespace zevo
