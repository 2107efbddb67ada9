/*
 * Sets the correctly rounded sine and cosine against a C library's: one part replays listed errors
 * at fixed angles, the other probes the running machine's library for angles where the two differ.
 */
#include "boundary/library_trig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zevo::test {

std::vector<LibraryTrigError> LibraryErrorsOfPath(bool withFma) {
  std::vector<LibraryTrigError> errors;
  for (const LibraryTrigError& e : kLibraryTrigErrors) {
    if (withFma ? e.withFma : e.withoutFma) errors.push_back(e);
  }
  return errors;
}

TrigFunction WithLibraryErrors(std::vector<LibraryTrigError> errors) {
  return [errors = std::move(errors)](double angle) {
    SineCosine value = CorrectlyRoundedSinCos(angle);
    for (const LibraryTrigError& e : errors) {
      if (e.angle != angle) continue;
      double& off = e.sine ? value.sin : value.cos;
      // The step goes to the adjacent double towards the signed infinity, so a direction of +1
      // raises a negative value too.
      off = std::nextafter(off, e.direction > 0 ? INFINITY : -INFINITY);
    }
    return value;
  };
}

// The inverse transform of the longest record asks for every angle of the
// tables, the shorter transforms' included.
std::vector<double> LibraryMisses(int maxLogm) {
  std::vector<double> misses;
  PlainRules rules;
  rules.trig = [&misses](double angle) {
    const SineCosine exact = CorrectlyRoundedSinCos(angle), library = LibrarySinCos(angle);
    if (exact.sin != library.sin || exact.cos != library.cos) misses.push_back(angle);
    return exact;
  };
  // The result is dropped: the angles depend on the length alone, so zeros request them all, and
  // the memo in Trig keeps misses free of duplicates.
  PlainReconstruction(rules).Unrounded(std::vector<int32_t>(size_t{1} << maxLogm), maxLogm);
  std::sort(misses.begin(), misses.end());
  return misses;
}

}  // namespace zevo::test
