/* zevo_decode_memory, or zevo_decode_memory_limited with a limit, on a
 * stream file; prints the error code and message (bench/hostile_memory.sh
 * measures its peak memory).
 *   decode_memory STREAM [LIMIT] */
#include <stdio.h>
#include <stdlib.h>
#include <zevo.h>

int main(int argc, char **argv) {
  FILE *f;
  long size;
  unsigned char *stream;
  void *pcm = NULL;
  size_t pcm_size = 0;
  int code;
  if (argc < 2 || (f = fopen(argv[1], "rb")) == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0) {
    fprintf(stderr, "usage: decode_memory STREAM [LIMIT]\n");
    return 2;
  }
  rewind(f);
  stream = malloc((size_t)size + 1);
  if (stream == NULL || fread(stream, 1, (size_t)size, f) != (size_t)size) return 2;
  fclose(f);
  code = argc > 2 ? zevo_decode_memory_limited(stream, (size_t)size, strtoull(argv[2], NULL, 10), &pcm, &pcm_size)
                  : zevo_decode_memory(stream, (size_t)size, &pcm, &pcm_size);
  printf("code %d (%s), %zu bytes restored\n", code, code != 0 ? zevo_error_message() : "ok", pcm_size);
  zevo_free(pcm);
  free(stream);
  return 0;
}
