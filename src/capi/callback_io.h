// Byte sources and sinks over what a C caller hands in: reader and writer
// callbacks, a FILE, and a growing malloc'd buffer that the caller takes
// over. Their failures are CodedErrors of ZEVO_ERROR_IO.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <span>

#include "common/byte_io.h"
#include "zevo.h"

namespace zevo::capi {

class ReaderSource final : public ByteSource {
 public:
  // Without readAt the reader only reads in order.
  explicit ReaderSource(const zevo_reader& reader, zevo_read_at readAt = nullptr) : reader_(reader), readAt_(readAt) {}
  bool CanRewind() const { return reader_.rewind != nullptr || readAt_ != nullptr; }
  bool ReadAt(uint64_t offset, uint8_t* destination, size_t n) override;

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override;
  std::optional<uint64_t> Unfetched() override;
  void SeekToStart() override;

 private:
  zevo_reader reader_;
  zevo_read_at readAt_;
  bool rewound_ = false;  // rewound without a rewind callback: reads go by position
  uint64_t fetched_ = 0;  // bytes delivered since the start
};

class WriterSink final : public ByteSink {
 public:
  explicit WriterSink(const zevo_writer& writer) : writer_(writer) {}

 protected:
  void Emit(const uint8_t* data, size_t n) override;

 private:
  zevo_writer writer_;
};

// Memory grows with what is written, never past limit bytes: a write that
// would pass it fails with ZEVO_ERROR_LIMIT.
class MallocSink final : public ByteSink {
 public:
  explicit MallocSink(uint64_t limit = UINT64_MAX) : limit_(limit) {}
  ~MallocSink() override;
  // Everything written, after a Flush.
  std::span<const uint8_t> Data() const { return {data_, size_}; }
  // Everything written, after a Flush, as a buffer for zevo_free (never
  // NULL, also when empty); the sink then holds nothing.
  void* Release(size_t* size);

 protected:
  void Emit(const uint8_t* data, size_t n) override;

 private:
  uint64_t limit_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A reader of file from its current position: that position is where a
// rewind goes back to, and a file that cannot tell its position (a pipe)
// cannot rewind.
class FileReader {
 public:
  explicit FileReader(std::FILE* file);
  const zevo_reader& Reader() const { return reader_; }
  // Reads by position on the file's descriptor; null when it cannot seek.
  zevo_read_at PositionalReader() const { return start_ >= 0 ? &FileReader::ReadAt : nullptr; }

 private:
  static int Read(void* user, void* buffer, size_t size, size_t* got);
  static int ReadAt(void* user, uint64_t offset, void* buffer, size_t size, size_t* got);
  static int Rewind(void* user);
  static int Size(void* user, uint64_t* size);

  std::FILE* file_;
  off_t start_;
  zevo_reader reader_;
};

// A caller's buffer as bytes.
inline std::span<const uint8_t> Bytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

}  // namespace zevo::capi
