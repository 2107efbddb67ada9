// Fatal errors. The library never exits: every failure throws FatalError,
// and the program's main turns it into exactly the text, stream and exit
// status that the command line promises. That keeps the codec testable.
#pragma once

#include <stdexcept>
#include <string>

namespace zevo {

enum class MessageStream { Stdout, Stderr, None };

class FatalError : public std::runtime_error {
 public:
  FatalError(std::string text, MessageStream stream, int status)
      : std::runtime_error(text), text_(std::move(text)), stream_(stream), status_(status) {}

  // The bytes to print, complete with their newlines.
  const std::string& Text() const { return text_; }
  // What failed: the text without its line breaks, a source position
  // before it ("ac.cpp:77: error: ") or ", program terminated" after it,
  // for a caller that goes on (the library, the program between files).
  std::string Reason() const;
  MessageStream Stream() const { return stream_; }
  int Status() const { return status_; }

 private:
  std::string text_;
  MessageStream stream_;
  int status_;
};

// The program's own checks: "\n<message>\n" on standard output.
[[noreturn]] void FatalExit(const std::string& message, int status = 1);

// The transforms' form: the text (starting "Error: ") exactly as given, on
// standard output.
[[noreturn]] void FatalPrint(const std::string& text);

// The arithmetic coder's form: "<file>:<line>: error: <message>\n" on
// standard error, after standard output has been flushed.
[[noreturn]] void CoderError(const char* file, int line, const char* message);

// The system's text for an errno value; unlike std::strerror safe to call
// from several threads.
std::string SystemErrorText(int error);

// "error <what> (<errno's text>), program terminated": how a failed file
// operation is worded.
std::string FileErrorMessage(const char* what);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zevo
