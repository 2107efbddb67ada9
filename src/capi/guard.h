// The C boundary: every entry point runs its body through Guard, which
// turns every exception into an error code and the calling thread's
// message. Nothing may cross into C code as an exception.
#pragma once

#include <new>
#include <string>

#include "common/fatal.h"
#include "zevo.h"

namespace zevo::capi {

// A failure that the C interface reports with a code of its own: a
// callback's or a FILE's (ZEVO_ERROR_IO), a call it cannot carry out as
// asked (ZEVO_ERROR_ARGUMENT), a failed verification (ZEVO_ERROR_VERIFY).
// It is a FatalError so that the codec unwinds from it as from its own.
class CodedError : public FatalError {
 public:
  CodedError(int code, const std::string& message)
      : FatalError("\n" + message + "\n", MessageStream::Stdout, 1), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// Records message (surrounding line breaks removed) as the thread's last
// error and returns code.
int Fail(int code, const std::string& message) noexcept;
int Fail(int code, const char* message) noexcept;

// Runs body; a FatalError of the codec becomes codecError (the codec's
// failures mean a refused input when encoding, a bad stream when decoding),
// its message what failed (FatalError::Reason).
template <class Body>
int Guard(int codecError, Body&& body) noexcept {
  try {
    return body();
  } catch (const CodedError& error) {
    return Fail(error.Code(), error.Reason());
  } catch (const FatalError& error) {
    return Fail(codecError, error.Reason());
  } catch (const std::bad_alloc&) {
    return Fail(ZEVO_ERROR_MEMORY, "error in memory allocation");
  } catch (...) {
    return Fail(ZEVO_ERROR_INTERNAL, "internal error");
  }
}

}  // namespace zevo::capi
