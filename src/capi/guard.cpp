/*
 * Keeps the text of each thread's last failure and names the error codes. Fail copies a message
 * into the thread's buffer and hands its code back, so that callers can return its result
 * directly. zevo_error_message gives out that buffer itself: the next Fail on the thread
 * overwrites it, a successful call leaves it alone, and before the first failure it is empty.
 */
#include "capi/guard.h"

#include <algorithm>
#include <cstring>

namespace zevo::capi {

namespace {

// Per thread, so that threads coding at the same time never see each
// other's messages; fixed storage, so that recording cannot fail.
thread_local char lastMessage[1024];

}  // namespace

int Fail(int code, const char* message) noexcept {
  size_t begin = 0, end = std::strlen(message);
  while (begin < end && message[begin] == '\n') ++begin;
  while (end > begin && message[end - 1] == '\n') --end;
  // Longer messages are cut to 1023 bytes, which leaves one for the terminator.
  const size_t n = std::min(end - begin, sizeof lastMessage - 1);
  std::memcpy(lastMessage, message + begin, n);
  lastMessage[n] = '\0';
  return code;
}

int Fail(int code, const std::string& message) noexcept { return Fail(code, message.c_str()); }

}  // namespace zevo::capi

extern "C" const char* zevo_error_message(void) { return zevo::capi::lastMessage; }

extern "C" const char* zevo_error_string(int code) {
  switch (code) {
    case ZEVO_OK:
      return "no error";
    case ZEVO_ERROR_ARGUMENT:
      return "invalid argument";
    case ZEVO_ERROR_REFUSED:
      return "the settings or the input cannot be coded";
    case ZEVO_ERROR_STREAM:
      return "not a stream, an old version, or a damaged or truncated stream";
    case ZEVO_ERROR_IO:
      return "a read or write failed";
    case ZEVO_ERROR_MEMORY:
      return "out of memory";
    case ZEVO_ERROR_VERIFY:
      return "the written stream does not decode to the input";
    case ZEVO_ERROR_LIMIT:
      return "the restored file is larger than the limit";
    // Also the answer for ZEVO_ERROR_INTERNAL, which has no case of its own.
    default:
      return "internal error";
  }
}
