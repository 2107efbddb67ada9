/*
 * Reads go from Fill and ReadAt into the caller's callbacks, and writes go from Emit to a callback
 * or into a growing heap buffer. A nonzero return from a read, rewind or write callback becomes an
 * exception, while a failed size callback only means the size is unknown. ReaderSource's fetched_
 * is shared state: it gives the bytes left and, after a rewind by position, the next offset.
 * FileReader offers a FILE through the same callback table with itself as the user pointer, so it
 * must stay at its address while that table is in use.
 */
#include "capi/callback_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "capi/guard.h"

namespace zevo::capi {

std::optional<uint64_t> ReaderSource::Unfetched() {
  uint64_t size = 0;
  // A size below what was already delivered counts as unknown, since the subtraction would wrap to
  // a huge number.
  if (reader_.size == nullptr || reader_.size(reader_.user, &size) != 0 || size < fetched_) return std::nullopt;
  return size - fetched_;
}

size_t ReaderSource::Fill(uint8_t* destination, size_t capacity) {
  size_t got = 0;
  if (rewound_) {
    if (readAt_(reader_.user, fetched_, destination, capacity, &got) != 0) {
      throw CodedError(ZEVO_ERROR_IO, "error reading the input file (the read_at callback failed), program terminated");
    }
  } else if (reader_.read(reader_.user, destination, capacity, &got) != 0) {
    throw CodedError(ZEVO_ERROR_IO, "error reading the input file (the read callback failed), program terminated");
  }
  got = got < capacity ? got : capacity;  // a callback that claims more gets no overrun
  fetched_ += got;
  return got;
}

bool ReaderSource::ReadAt(uint64_t offset, uint8_t* destination, size_t n) {
  if (readAt_ == nullptr) return false;
  size_t done = 0;
  while (done < n) {
    size_t got = 0;
    if (readAt_(reader_.user, offset + done, destination + done, n - done, &got) != 0) {
      throw CodedError(ZEVO_ERROR_IO, "error reading the input file (the read_at callback failed), program terminated");
    }
    // Success with zero bytes means the end of the input; the result is then false, with
    // destination partly filled.
    if (got == 0) break;
    done += std::min(got, n - done);  // a callback that claims more gets no overrun
  }
  return done == n;
}

// Without a rewind callback, the next reads go on from the start by
// position.
void ReaderSource::SeekToStart() {
  if (reader_.rewind == nullptr && readAt_ != nullptr) {
    rewound_ = true;
    fetched_ = 0;
    return;
  }
  if (reader_.rewind == nullptr || reader_.rewind(reader_.user) != 0) {
    throw CodedError(ZEVO_ERROR_IO, "error rewinding the input file (the rewind callback failed), program terminated");
  }
  fetched_ = 0;
}

void WriterSink::Emit(const uint8_t* data, size_t n) {
  if (writer_.write(writer_.user, data, n) != 0) {
    throw CodedError(ZEVO_ERROR_IO, "error writing the output file (the write callback failed), program terminated");
  }
}

MallocSink::~MallocSink() { std::free(data_); }

void MallocSink::Emit(const uint8_t* data, size_t n) {
  // The check comes before any change, so a refused write leaves the buffer as it was. With limit
  // 100 and 90 bytes held, n = 11 exceeds the remaining 10 and throws.
  if (n > limit_ - std::min<uint64_t>(size_, limit_)) {
    throw CodedError(ZEVO_ERROR_LIMIT, Format("the output is larger than the limit of %llu bytes",
                                              static_cast<unsigned long long>(limit_)));
  }
  if (n > capacity_ - size_) {
    // For a first write of 70000 bytes, 65536 doubles once to 131072; a limit of 100000 then cuts
    // that to 100000, which still fits the write because of the check above.
    size_t capacity = capacity_ == 0 ? 1 << 16 : capacity_;
    while (capacity - size_ < n) {
      if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
      capacity *= 2;
    }
    // Doubling stops at the limit: no more is ever written.
    if (capacity > limit_) capacity = static_cast<size_t>(limit_);
    // The old pointer stays in data_ until realloc succeeds, so after a failure the destructor
    // still frees it.
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, data, n);
  size_ += n;
}

void* MallocSink::Release(size_t* size) {
  void* data = data_ != nullptr ? data_ : std::malloc(1);
  if (data == nullptr) throw std::bad_alloc();
  *size = size_;
  // Ownership has passed to the caller: the destructor now frees nothing, and a later Emit starts
  // a new buffer.
  data_ = nullptr;
  size_ = capacity_ = 0;
  return data;
}

FileReader::FileReader(std::FILE* file) : file_(file), start_(ftello(file)) {
  reader_ = {&FileReader::Read, start_ >= 0 ? &FileReader::Rewind : nullptr, &FileReader::Size, this};
}

int FileReader::Read(void* user, void* buffer, size_t size, size_t* got) {
  FileReader& self = *static_cast<FileReader*>(user);
  errno = 0;
  *got = std::fread(buffer, 1, size, self.file_);
  // A short count alone may just be the end of the file, which is returned as success.
  if (*got < size && std::ferror(self.file_)) {
    throw CodedError(ZEVO_ERROR_IO, FileErrorMessage("reading the input file"));
  }
  return 0;
}

int FileReader::ReadAt(void* user, uint64_t offset, void* buffer, size_t size, size_t* got) {
  FileReader& self = *static_cast<FileReader*>(user);
  *got = 0;
  while (*got < size) {
    // pread leaves the file offset alone, so these reads don't disturb Read. With start_ 44,
    // offset 100 and 20 bytes already got, it continues at byte 164.
    const ssize_t r = pread(fileno(self.file_), static_cast<uint8_t*>(buffer) + *got, size - *got,
                            static_cast<off_t>(self.start_ + static_cast<off_t>(offset + *got)));
    if (r == 0) break;
    if (r < 0) {
      if (errno == EINTR) continue;
      throw CodedError(ZEVO_ERROR_IO, FileErrorMessage("reading the input file"));
    }
    *got += static_cast<size_t>(r);
  }
  return 0;
}

int FileReader::Rewind(void* user) {
  FileReader& self = *static_cast<FileReader*>(user);
  errno = 0;
  if (fseeko(self.file_, self.start_, SEEK_SET) != 0) {
    throw CodedError(ZEVO_ERROR_IO, FileErrorMessage("rewinding the input file"));
  }
  // A successful seek clears the end-of-file mark but not the error mark, which would make a later
  // short Read look failed.
  std::clearerr(self.file_);
  return 0;
}

int FileReader::Size(void* user, uint64_t* size) {
  FileReader& self = *static_cast<FileReader*>(user);
  struct stat info {};
  if (self.start_ < 0 || fstat(fileno(self.file_), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
  if (info.st_size < self.start_) return 1;
  *size = static_cast<uint64_t>(info.st_size - self.start_);
  return 0;
}

}  // namespace zevo::capi
