// Buffered byte input and output for the codec. Reads and writes go through
// large buffers (no system call per byte or per record) and every failure
// of the underlying file is reported through the fatal path. Sources and
// sinks exist for files and for memory, so the codec runs the same on both.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zevo {

// Receives the bytes a source delivers, in order, once they are read for
// good (see ByteSource::Observe).
class ByteObserver {
 public:
  virtual ~ByteObserver() = default;
  virtual void Read(const uint8_t* bytes, size_t n) = 0;
};

class ByteSource {
 public:
  // Bytes that can always be stepped back over with Unread.
  static constexpr size_t kHistory = 16;

  explicit ByteSource(size_t capacity = 1 << 16);
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // The next byte, or -1 at the end of the input.
  int ReadByte() {
    if (pos_ == end_ && !Refill()) return -1;
    return buffer_[pos_++];
  }
  // Reads up to n bytes; fewer only at the end of the input.
  size_t Read(uint8_t* destination, size_t n);
  // The next n (<= 8) bytes, the bytes of n ReadByte calls, in the most
  // significant bytes of word, the first on top (the bytes below them are
  // those that follow), read at once when the buffer holds eight. False,
  // and nothing read, when it does not: the caller then reads byte by byte.
  bool ReadLeadingBytes(int n, uint64_t& word) {
    if (end_ - pos_ < sizeof word) return false;
    std::memcpy(&word, buffer_.data() + pos_, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    pos_ += static_cast<size_t>(n);
    return true;
  }
  // Moves back over the last n bytes read (n <= kHistory and n <= Position()).
  void Unread(size_t n);
  // Offset of the next byte from the start of the input.
  uint64_t Position() const { return bufferStart_ + pos_; }

  // The bytes from the read position to the end, when that can be known
  // (not for a pipe).
  std::optional<uint64_t> Remaining();
  // Copies n bytes at offset (counted like Position) without moving the
  // read position. False when the input cannot seek or has no such bytes.
  // Where it can seek, several threads may call it at once, also while
  // another one reads in order.
  virtual bool ReadAt(uint64_t offset, uint8_t* destination, size_t n) = 0;
  // Back to offset 0.
  void Rewind();

  // From the read position on, observer gets every byte read, each once,
  // as it leaves the buffer (then it can no longer be stepped back over) or
  // at ObserveThrough; null ends it. A reader that cannot seek checks what
  // it read this way.
  void Observe(ByteObserver* observer);
  // Hands the observer every byte before position (<= Position()) that it
  // has not had yet.
  void ObserveThrough(uint64_t position);

 protected:
  // Fills up to capacity bytes; 0 means the end. Throws on a read error.
  virtual size_t Fill(uint8_t* destination, size_t capacity) = 0;
  // The bytes that Fill has not delivered yet, when that can be known.
  virtual std::optional<uint64_t> Unfetched() = 0;
  virtual void SeekToStart() = 0;

 private:
  bool Refill();

  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t bufferStart_ = 0;  // input offset of buffer_[0]
  ByteObserver* observer_ = nullptr;
  uint64_t observed_ = 0;  // the bytes before this offset went to the observer
};

// Offsets count from where the file was positioned when the source was made.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file);
  bool ReadAt(uint64_t offset, uint8_t* destination, size_t n) override;

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override;
  std::optional<uint64_t> Unfetched() override;
  void SeekToStart() override;

 private:
  std::FILE* file_;
  int64_t origin_;  // the file offset of Position 0; -1 when it cannot seek
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : ByteSource(4096), data_(data) {}
  bool ReadAt(uint64_t offset, uint8_t* destination, size_t n) override;

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override;
  std::optional<uint64_t> Unfetched() override { return data_.size() - offset_; }
  void SeekToStart() override { offset_ = 0; }

 private:
  std::span<const uint8_t> data_;
  size_t offset_ = 0;
};

// Some bytes held in memory, then the bytes of another source from its read
// position on, at most limit of them. The other source is left just after
// the bytes taken from it. It cannot seek.
class PrefixedSource final : public ByteSource {
 public:
  PrefixedSource(std::span<const uint8_t> prefix, ByteSource& rest, std::optional<uint64_t> limit = std::nullopt)
      : prefix_(prefix), rest_(rest), left_(limit) {}
  bool ReadAt(uint64_t, uint8_t*, size_t) override { return false; }

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override;
  std::optional<uint64_t> Unfetched() override;
  void SeekToStart() override;

 private:
  std::span<const uint8_t> prefix_;
  size_t offset_ = 0;
  ByteSource& rest_;
  std::optional<uint64_t> left_;
};

// The n bytes of another source from offset on, read by position (ReadAt)
// a piece at a time, so that a long range costs no more memory than a
// short one; the other source's read position stays where it was. It ends
// early where those bytes cannot be read.
class SliceSource final : public ByteSource {
 public:
  SliceSource(ByteSource& whole, uint64_t offset, uint64_t n) : whole_(whole), offset_(offset), n_(n) {}
  bool ReadAt(uint64_t offset, uint8_t* destination, size_t n) override;

 protected:
  size_t Fill(uint8_t* destination, size_t capacity) override;
  std::optional<uint64_t> Unfetched() override { return n_ - fetched_; }
  void SeekToStart() override { fetched_ = 0; }

 private:
  ByteSource& whole_;
  const uint64_t offset_, n_;
  uint64_t fetched_ = 0;
};

class ByteSink {
 public:
  explicit ByteSink(size_t capacity = 1 << 16) : buffer_(capacity) {}
  virtual ~ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  void WriteByte(uint8_t byte) {
    if (pos_ == buffer_.size()) EmitBuffer();
    buffer_[pos_++] = byte;
  }
  void Write(const uint8_t* source, size_t n);
  // The first n (<= 8) bytes of word, most significant first: the bytes of
  // n WriteByte calls, stored at once when the buffer has room for eight.
  void WriteLeadingBytes(uint64_t word, int n) {
    if (buffer_.size() - pos_ < sizeof word) {
      for (int i = 0; i < n; ++i) WriteByte(static_cast<uint8_t>(word >> (56 - 8 * i)));
      return;
    }
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(buffer_.data() + pos_, &word, sizeof word);
    pos_ += static_cast<size_t>(n);
  }
  // Hands every buffered byte to the destination and flushes it; throws on
  // failure (a full disk, for example).
  void Flush();
  // Bytes written so far, buffered ones included.
  uint64_t Position() const { return emitted_ + pos_; }
  // After a failure every further write or flush throws the same error
  // again: bytes of a failed hand-over are never sent twice.
  bool Failed() const { return error_ != nullptr; }

 protected:
  virtual void Emit(const uint8_t* data, size_t n) = 0;
  virtual void FlushDestination() {}

 private:
  void EmitBuffer();
  // Runs a hand-over to the destination; a failure is kept.
  template <typename F>
  void Guarded(F&& handOver);

  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  uint64_t emitted_ = 0;
  std::exception_ptr error_;
};

class FileSink final : public ByteSink {
 public:
  // With writeBehind, each megabyte written is handed to the system's
  // write-back at once (Linux; elsewhere nothing happens), so that a closing
  // fsync finds little left to wait for.
  explicit FileSink(std::FILE* file, bool writeBehind = false) : file_(file), writeBehind_(writeBehind) {}

 protected:
  void Emit(const uint8_t* data, size_t n) override;
  void FlushDestination() override;

 private:
  void StartWriteback(size_t n);

  std::FILE* file_;
  const bool writeBehind_;
  size_t notStarted_ = 0;  // bytes emitted since the last write-back started
};

// Takes every byte and keeps none (a test of a stream writes nothing).
class DiscardingSink final : public ByteSink {
 protected:
  void Emit(const uint8_t*, size_t) override {}
};

class MemorySink final : public ByteSink {
 public:
  MemorySink() : ByteSink(4096) {}
  // Everything written, after a Flush.
  const std::vector<uint8_t>& Data() const { return data_; }

 protected:
  void Emit(const uint8_t* data, size_t n) override { data_.insert(data_.end(), data, data + n); }

 private:
  std::vector<uint8_t> data_;
};

// Moves up to n bytes from input to output, or drops them when output is
// nullptr; fewer only at the end of the input.
void PassBytes(ByteSource& input, uint64_t n, ByteSink* output);

}  // namespace zevo
