/* Binaries linked before 1.62 as the shared library sees them: they call
 * the ZEVO_1 versions of zevo_params_default, zevo_encode_memory and
 * zevo_encode_stream with 1.61's zevo_params, which ends where size now
 * begins. Reached with dlvsym, those must write and read no byte past that
 * struct and code what the current symbols code with the same settings.
 *
 *   version_1_test SAMPLE_WAV   status 0 when every check passes */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zevo.h>

#include "check.h"

/* zevo_params as 1.61's header declared it. */
typedef struct {
  int channels, joint_stereo, mono_channel, eight_bit, swap_bytes, block_length, adaptation_depth, saved_bytes,
      discard_bytes, sample_count, wav, verify, extra, threads;
} params_1_61;

/* What follows the old struct in the caller's memory: anything, here bytes
   that no size field or later setting could be. */
typedef struct {
  params_1_61 p;
  unsigned char after[32];
} old_caller;

typedef void (*default_1)(params_1_61 *);
typedef int (*encode_memory_1)(const void *, size_t, const params_1_61 *, void **, size_t *);
typedef int (*encode_stream_1)(const zevo_reader *, const zevo_writer *, const params_1_61 *);

static void *symbol(const char *name, const char *version) {
  void *s = dlvsym(RTLD_DEFAULT, name, version);
  if (s == NULL) {
    fprintf(stderr, "no %s@%s in the library: %s\n", name, version, dlerror());
    exit(2);
  }
  return s;
}

typedef struct {
  const bytes *source;
  size_t offset;
  bytes sink;
} memory_io;

static int memory_read(void *user, void *buffer, size_t size, size_t *got) {
  memory_io *io = user;
  const size_t left = io->source->size - io->offset;
  *got = size < left ? size : left;
  memcpy(buffer, io->source->data + io->offset, *got);
  io->offset += *got;
  return 0;
}

static int memory_size(void *user, uint64_t *size) {
  *size = ((memory_io *)user)->source->size;
  return 0;
}

static int memory_write(void *user, const void *data, size_t size) {
  memory_io *io = user;
  io->sink.data = realloc(io->sink.data, io->sink.size + size);
  memcpy(io->sink.data + io->sink.size, data, size);
  io->sink.size += size;
  return 0;
}

static int same(const void *a, size_t a_size, const void *b, size_t b_size) {
  return a_size == b_size && (a_size == 0 || memcmp(a, b, a_size) == 0);
}

/* The fields before size sit where 1.61 had them. */
static void check_layout(void) {
  static const struct {
    size_t old, now;
  } offsets[] = {
      {offsetof(params_1_61, channels), offsetof(zevo_params, channels)},
      {offsetof(params_1_61, joint_stereo), offsetof(zevo_params, joint_stereo)},
      {offsetof(params_1_61, mono_channel), offsetof(zevo_params, mono_channel)},
      {offsetof(params_1_61, eight_bit), offsetof(zevo_params, eight_bit)},
      {offsetof(params_1_61, swap_bytes), offsetof(zevo_params, swap_bytes)},
      {offsetof(params_1_61, block_length), offsetof(zevo_params, block_length)},
      {offsetof(params_1_61, adaptation_depth), offsetof(zevo_params, adaptation_depth)},
      {offsetof(params_1_61, saved_bytes), offsetof(zevo_params, saved_bytes)},
      {offsetof(params_1_61, discard_bytes), offsetof(zevo_params, discard_bytes)},
      {offsetof(params_1_61, sample_count), offsetof(zevo_params, sample_count)},
      {offsetof(params_1_61, wav), offsetof(zevo_params, wav)},
      {offsetof(params_1_61, verify), offsetof(zevo_params, verify)},
      {offsetof(params_1_61, extra), offsetof(zevo_params, extra)},
      {offsetof(params_1_61, threads), offsetof(zevo_params, threads)},
      {sizeof(params_1_61), offsetof(zevo_params, size)},
  };
  size_t i;
  for (i = 0; i < sizeof offsets / sizeof offsets[0]; ++i) {
    CHECK(offsets[i].old == offsets[i].now, "field %zu at %zu, in 1.61 at %zu", i, offsets[i].now, offsets[i].old);
  }
}

/* The same settings in the current struct. */
static void to_current(const params_1_61 *old, zevo_params *now) {
  zevo_params_default(now);
  now->channels = old->channels;
  now->joint_stereo = old->joint_stereo;
  now->mono_channel = old->mono_channel;
  now->eight_bit = old->eight_bit;
  now->swap_bytes = old->swap_bytes;
  now->block_length = old->block_length;
  now->adaptation_depth = old->adaptation_depth;
  now->saved_bytes = old->saved_bytes;
  now->discard_bytes = old->discard_bytes;
  now->sample_count = old->sample_count;
  now->wav = old->wav;
  now->verify = old->verify;
  now->extra = old->extra;
  now->threads = old->threads;
}

int main(int argc, char **argv) {
  /* channels, joint_stereo, mono_channel, eight_bit, swap_bytes, block_length, adaptation_depth, saved_bytes,
     discard_bytes, sample_count, wav, verify, extra, threads */
  static const params_1_61 cases[] = {
      {2, 1, 0, 0, 0, 0, 3, 0, 0, 0, 1, 1, 0, 0},       /* -w -j -v */
      {2, 0, 0, 0, 0, 1024, 1, 44, 0, 0, 0, 0, 0, 1},   /* -c 2 -b 1024 -a 1 -u 44 -T 1 */
      {2, 0, 2, 0, 1, 512, 2, 0, 44, 0, 0, 0, 0, 3},    /* -c 2 -m 2 -s -b 512 -a 2 -d 44 -T 3 */
      {1, 0, 0, 1, 0, 256, 1, 0, 0, 30000, 0, 0, 0, 0}, /* -q 1 -b 256 -a 1 -n 30000 */
      {2, 1, 0, 0, 0, 0, 3, 44, 0, 0, 0, 1, 1, 0},      /* -c 2 -j -u 44 -v -e */
      {1, 0, 0, 0, 0, 1000, 3, 0, 0, 0, 0, 0, 0, 0},    /* -b 1000: refused */
  };
  default_1 old_default;
  encode_memory_1 old_encode;
  encode_stream_1 old_stream;
  bytes wav;
  size_t i;
  if (argc != 2) {
    fprintf(stderr, "usage: version_1_test SAMPLE_WAV\n");
    return 2;
  }
  wav = read_file(argv[1]);
  /* through memcpy: ISO C converts no object pointer to a function pointer */
  {
    void *s = symbol("zevo_params_default", "ZEVO_1");
    memcpy(&old_default, &s, sizeof s);
    s = symbol("zevo_encode_memory", "ZEVO_1");
    memcpy(&old_encode, &s, sizeof s);
    s = symbol("zevo_encode_stream", "ZEVO_1");
    memcpy(&old_stream, &s, sizeof s);
  }
  CHECK(dlsym(RTLD_DEFAULT, "zevo_encode_memory") == symbol("zevo_encode_memory", "ZEVO_1.62"),
        "an unversioned look-up finds the current definition");
  check_layout();

  {
    static const params_1_61 defaults = {1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    old_caller c;
    memset(&c, 0x55, sizeof c);
    old_default(&c.p);
    CHECK(memcmp(&c.p, &defaults, sizeof defaults) == 0, "old defaults: channels %d, adaptation depth %d", c.p.channels,
          c.p.adaptation_depth);
    for (i = 0; i < sizeof c.after; ++i) CHECK(c.after[i] == 0x55, "byte %zu after the old struct written", i);
  }

  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    old_caller c;
    zevo_params now;
    void *old_out = (void *)1, *now_out = (void *)1;
    size_t old_size = 1, now_size = 1;
    int old_code, now_code;
    char now_message[1024];
    memset(&c, 0x55, sizeof c);
    c.p = cases[i];
    to_current(&c.p, &now);
    now_code = zevo_encode_memory(wav.data, wav.size, &now, &now_out, &now_size);
    snprintf(now_message, sizeof now_message, "%s", zevo_error_message());
    old_code = old_encode(wav.data, wav.size, &c.p, &old_out, &old_size);
    CHECK(old_code == now_code && same(old_out, old_size, now_out, now_size), "case %zu: code %d, now %d: %s", i,
          old_code, now_code, zevo_error_message());
    CHECK(now_code == ZEVO_OK || strcmp(zevo_error_message(), now_message) == 0, "case %zu: message \"%s\", now \"%s\"",
          i, zevo_error_message(), now_message);
    zevo_free(old_out);
    zevo_free(now_out);
  }

  {
    /* through callbacks, verify refused as before */
    old_caller c;
    zevo_params now;
    memory_io old_io = {NULL, 0, {NULL, 0}}, now_io = {NULL, 0, {NULL, 0}};
    zevo_reader reader = {memory_read, NULL, memory_size, NULL};
    zevo_writer writer = {memory_write, NULL};
    memset(&c, 0x55, sizeof c);
    c.p = cases[0];
    c.p.verify = 0;
    to_current(&c.p, &now);
    old_io.source = now_io.source = &wav;
    reader.user = writer.user = &now_io;
    CHECK(zevo_encode_stream(&reader, &writer, &now) == ZEVO_OK, "%s", zevo_error_message());
    reader.user = writer.user = &old_io;
    CHECK(old_stream(&reader, &writer, &c.p) == ZEVO_OK, "%s", zevo_error_message());
    CHECK(same(old_io.sink.data, old_io.sink.size, now_io.sink.data, now_io.sink.size),
          "the callbacks' streams differ");
    c.p.verify = 1;
    CHECK(old_stream(&reader, &writer, &c.p) == ZEVO_ERROR_ARGUMENT, "verify without the stream in memory");
    free(old_io.sink.data);
    free(now_io.sink.data);
  }
  free(wav.data);
  if (checks_status() != 0) return 1;
  printf("version 1 symbols: all checks passed\n");
  return 0;
}
