/* What the C tests share: a check that reports a failed condition with a
 * message and counts it, so that one run shows every failure (main returns 1
 * when any failed), and a whole file read into memory. One file includes
 * this once. */
#ifndef ZEVO_TESTS_CAPI_CHECK_H
#define ZEVO_TESTS_CAPI_CHECK_H

#include <stdio.h>
#include <stdlib.h>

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

/* A whole file in memory; a file that cannot be read ends the test (status 2). */
typedef struct {
  unsigned char *data;
  size_t size;
} bytes;

static bytes read_file(const char *path) {
  bytes b = {NULL, 0};
  FILE *f = fopen(path, "rb");
  long size;
  if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(2);
  }
  b.size = (size_t)size;
  b.data = malloc(b.size + 1);
  if (b.data == NULL || fread(b.data, 1, b.size, f) != b.size) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(2);
  }
  fclose(f);
  return b;
}

#endif
