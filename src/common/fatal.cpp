/*
 * Builds the texts of fatal errors and throws them as FatalError with a stream and an exit status.
 * FatalExit and CoderError wrap the message they are given, and Reason strips such wrapping to
 * leave the bare cause. Format does the printf-style work, and FileErrorMessage words its cause
 * from errno through SystemErrorText.
 */
#include "common/fatal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zevo {

std::string FatalError::Reason() const {
  std::string reason = text_;
  const size_t first = reason.find_first_not_of('\n');
  reason.erase(0, first == std::string::npos ? reason.size() : first);
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  // "<file>:<line>: error: "
  const size_t colon = reason.find(':');
  const size_t error = reason.find(": error: ");
  // Only digits may stand between the first colon and ": error: ", and no space before that colon.
  // "ac.cpp:77: error: bad" has them at 6 and 9, so 18 characters go and "bad" stays.
  if (colon != std::string::npos && error != std::string::npos && error > colon + 1 &&
      reason.find_first_not_of("0123456789", colon + 1) == error && reason.find(' ') > colon) {
    reason.erase(0, error + 9);
  }
  constexpr std::string_view kTerminated = ", program terminated";
  if (reason.ends_with(kTerminated)) reason.erase(reason.size() - kTerminated.size());
  return reason;
}

void FatalExit(const std::string& message, int status) {
  throw FatalError("\n" + message + "\n", MessageStream::Stdout, status);
}

void FatalPrint(const std::string& text) { throw FatalError(text, MessageStream::Stdout, 1); }

void CoderError(const char* file, int line, const char* message) {
  throw FatalError(Format("%s:%d: error: %s\n", file, line, message), MessageStream::Stderr, 1);
}

namespace {

// strerror_r comes in two forms: the XSI one returns an int and fills the
// buffer, the GNU one returns the text (maybe not in the buffer).
[[maybe_unused]] const char* ErrorTextOf(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char*) { return text; }

}  // namespace

std::string SystemErrorText(int error) {
  char buffer[256] = "";
  // The return type of strerror_r selects the matching ErrorTextOf overload.
  const char* text = ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
  return text != nullptr && *text != '\0' ? text : Format("error %d", error);
}

std::string FileErrorMessage(const char* what) {
  // Saved first, since later library calls may change errno.
  const int error = errno;
  return Format("error %s (%s), program terminated", what,
                error != 0 ? SystemErrorText(error).c_str() : "unknown error");
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its list, so the writing pass needs another.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The extra byte is for the terminator, which lands on the string's own.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

}  // namespace zevo
