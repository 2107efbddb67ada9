/* The C tests' check: reports a failed condition with a message and counts
 * it, so that one run shows every failure; main returns 1 when any failed.
 * One file includes this once. */
#ifndef ZEVO_TESTS_CAPI_CHECK_H
#define ZEVO_TESTS_CAPI_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(condition, ...)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition); \
      fprintf(stderr, __VA_ARGS__);                                                 \
      fprintf(stderr, "\n");                                                        \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

/* The status of main once every check ran. */
static int checks_status(void) {
  if (failures == 0) return 0;
  fprintf(stderr, "%d check(s) failed\n", failures);
  return 1;
}

#endif
