#include "common/byte_io.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/fatal.h"

namespace zevo {

namespace {

[[noreturn]] void FileFailure(const char* what) {
  const int error = errno;
  FatalExit(Format("error %s (%s), program terminated", what,
                   error != 0 ? std::strerror(error) : "unknown error"));
}

}  // namespace

ByteSource::ByteSource(size_t capacity) : buffer_(kHistory + capacity) {}

bool ByteSource::Refill() {
  // Keep the last bytes read, so that Unread can always step back over them.
  const size_t keep = end_ < kHistory ? end_ : kHistory;
  std::memmove(buffer_.data(), buffer_.data() + end_ - keep, keep);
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

void ByteSource::Rewind() {
  if (bufferStart_ == 0 && end_ == 0) return;  // nothing read yet: also works on a pipe
  SeekToStart();
  pos_ = end_ = 0;
  bufferStart_ = 0;
}

std::optional<uint64_t> FileSource::Size() {
  struct stat info {};
  if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

size_t FileSource::Fill(uint8_t* destination, size_t capacity) {
  errno = 0;
  const size_t got = std::fread(destination, 1, capacity, file_);
  if (got < capacity && std::ferror(file_)) FileFailure("reading the input file");
  return got;
}

void FileSource::SeekToStart() {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) FileFailure("rewinding the input file");
  std::clearerr(file_);
}

size_t MemorySource::Fill(uint8_t* destination, size_t capacity) {
  const size_t chunk = std::min(capacity, data_.size() - offset_);
  if (chunk > 0) std::memcpy(destination, data_.data() + offset_, chunk);
  offset_ += chunk;
  return chunk;
}

void ByteSink::EmitBuffer() {
  if (pos_ == 0) return;
  Emit(buffer_.data(), pos_);
  emitted_ += pos_;
  pos_ = 0;
}

void ByteSink::Write(const uint8_t* source, size_t n) {
  if (n >= buffer_.size()) {
    EmitBuffer();
    Emit(source, n);
    emitted_ += n;
    return;
  }
  if (pos_ + n > buffer_.size()) EmitBuffer();
  std::memcpy(buffer_.data() + pos_, source, n);
  pos_ += n;
}

void ByteSink::Flush() {
  EmitBuffer();
  FlushDestination();
}

void FileSink::Emit(const uint8_t* data, size_t n) {
  errno = 0;
  if (std::fwrite(data, 1, n, file_) != n) FileFailure("writing the output file");
}

void FileSink::FlushDestination() {
  errno = 0;
  if (std::fflush(file_) != 0) FileFailure("writing the output file");
}

}  // namespace zevo
