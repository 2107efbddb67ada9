/* The C interface as a program sees it: built from zevo.h alone, linked
 * against the installed library (tests/capi/installed.sh) and in the build
 * tree under the sanitizers.
 *
 *   capi_test VECTORS_DIR SAMPLE_WAV   every check; status 0 when all pass
 *   capi_test --message STREAM_FILE    prints the message of decoding it
 *
 * The conformance vectors (VECTORS_DIR/cases.txt) hold real audio excerpts
 * and streams made by an independent implementation: encoding through
 * memory must write their exact bytes, decoding their exact files, and the
 * streaming decoder the same samples, also after seeks. */
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zevo.h>

#include "check.h"

/* Sizes are compared first, so memcmp stays within both buffers. Two empty buffers are equal
   without calling memcmp, as their pointers may be NULL (read_all returns NULL data when there
   were no samples). */
static int same(const void *a, size_t a_size, const void *b, size_t b_size) {
  return a_size == b_size && (a_size == 0 || memcmp(a, b, a_size) == 0);
}

/* ------------------------------------------------------------------ */
/* Callbacks                                                           */

typedef struct {
  /* Borrowed input. Its read position lives in offset and outlasts a decoder or encoder, so a test
     that uses the same memory_io again has to set offset back itself where the reader has no
     rewind. */
  const bytes *source;
  size_t offset;
  bytes sink;
  int fail_after; /* a write fails after this many calls; -1: never */
} memory_io;

/* The end of the input is a successful read of 0 bytes, not an error code. A source of 2500 bytes
   arrives as 1000, 1000, 500 and then 0. */
static int memory_read(void *user, void *buffer, size_t size, size_t *got) {
  memory_io *io = user;
  size_t left = io->source->size - io->offset;
  /* short reads on purpose: a reader may return less than asked */
  *got = size < left ? size : left;
  if (*got > 1000) *got = 1000;
  memcpy(buffer, io->source->data + io->offset, *got);
  io->offset += *got;
  return 0;
}

/* Moves the read position alone; what was written to the sink and the fail_after countdown stay as
   they are. */
static int memory_rewind(void *user) {
  ((memory_io *)user)->offset = 0;
  return 0;
}

/* Gives the size of the whole source, whatever has been read of it already. */
static int memory_size(void *user, uint64_t *size) {
  *size = ((memory_io *)user)->source->size;
  return 0;
}

static int memory_read_at(void *user, uint64_t offset, void *buffer, size_t size, size_t *got) {
  memory_io *io = user;
  size_t left = offset < io->source->size ? io->source->size - (size_t)offset : 0;
  *got = size < left ? size : left;
  if (*got > 0) memcpy(buffer, io->source->data + offset, *got);
  return 0;
}

/* Appends to the sink, which grows by realloc and is released by the test with free. */
static int memory_write(void *user, const void *data, size_t size) {
  memory_io *io = user;
  /* With fail_after 2 the first two calls succeed, the third fails, and the countdown then stands
     at -1, so later calls succeed again. At -1 the first test stops the decrement. */
  if (io->fail_after >= 0 && io->fail_after-- == 0) return 1;
  io->sink.data = realloc(io->sink.data, io->sink.size + size);
  memcpy(io->sink.data + io->sink.size, data, size);
  io->sink.size += size;
  return 0;
}

/* ------------------------------------------------------------------ */
/* The streaming decoder against zevo_decode_memory                    */

/* The samples as the file holds them: 8-bit unsigned or 16-bit little-endian. */
static void append_samples(bytes *out, const int16_t *samples, size_t values, int eight_bit) {
  size_t i;
  /* Two bytes a value is the upper bound, half of it unused for 8-bit samples. The added 1 keeps
     the size above zero for a read of no samples into an empty buffer, as after a seek to the end. */
  out->data = realloc(out->data, out->size + 2 * values + 1);
  for (i = 0; i < values; ++i) {
    if (eight_bit) {
      /* The decoder gives signed values around 0, the file holds unsigned ones around 128: -128
         becomes 0, 0 becomes 128 and 127 becomes 255. */
      out->data[out->size++] = (unsigned char)(samples[i] + 128);
    } else {
      /* Going through uint16_t makes the split independent of how the compiler shifts negative
         values: -2 is 0xfffe and is stored as fe ff. */
      out->data[out->size++] = (unsigned char)((uint16_t)samples[i] & 0xff);
      out->data[out->size++] = (unsigned char)((uint16_t)samples[i] >> 8);
    }
  }
}

/* Reads to the end in pieces of capacity; returns the samples' bytes. */
static bytes read_all(zevo_decoder *d, const zevo_stream_info *info, size_t capacity, const char *name) {
  bytes out = {NULL, 0};
  /* The capacity and the count of a read are in samples per channel, so the buffer needs room for
     that many times the channels. */
  int16_t *buffer = malloc(capacity * (size_t)info->channels * sizeof *buffer);
  size_t count, total = 0;
  int code;
  /* A read that succeeds with no samples marks the end. An error also leaves the loop, and the
     check of code below tells the two apart. */
  while ((code = zevo_decoder_read(d, buffer, capacity, &count)) == ZEVO_OK && count > 0) {
    /* One read stays within a frame even when the capacity is larger, as with the 4096 that some
       callers pass. */
    CHECK(count <= capacity && count <= (size_t)info->frame_length, "%s: %zu samples in one read", name, count);
    append_samples(&out, buffer, count * (size_t)info->channels, info->eight_bit);
    total += count;
  }
  CHECK(code == ZEVO_OK, "%s: reading: %s", name, zevo_error_message());
  CHECK(total == info->sample_count, "%s: %zu of %llu samples", name, total, (unsigned long long)info->sample_count);
  free(buffer);
  return out;
}

/* From sample on, up to 300 samples must be those of the whole file. */
static void check_seek(zevo_decoder *d, const zevo_stream_info *info, const bytes *pcm, uint64_t sample,
                       const char *name) {
  /* Bytes of one sample over all channels: 4 for 16-bit stereo, 1 for 8-bit mono. With 44 saved
     bytes, sample 1000 of a 16-bit stereo file is expected at byte 44 + 1000 * 4 = 4044 of pcm. */
  const size_t width = (info->eight_bit ? 1u : 2u) * (size_t)info->channels;
  int16_t buffer[2 * 300];
  bytes got = {NULL, 0};
  size_t count = 0;
  /* A seek to sample_count itself is allowed: it leaves the decoder at the end, where the read
     below has to succeed with no samples. */
  CHECK(zevo_decoder_seek(d, sample) == ZEVO_OK, "%s: seek to %llu: %s", name, (unsigned long long)sample,
        zevo_error_message());
  CHECK(zevo_decoder_tell(d) == sample, "%s: tell %llu after a seek to %llu", name,
        (unsigned long long)zevo_decoder_tell(d), (unsigned long long)sample);
  CHECK(zevo_decoder_read(d, buffer, 300, &count) == ZEVO_OK, "%s: read after a seek: %s", name, zevo_error_message());
  append_samples(&got, buffer, count * (size_t)info->channels, info->eight_bit);
  /* one read delivers at most the rest of the frame */
  CHECK(count <= 300 && (count > 0) == (sample < info->sample_count) && sample + count <= info->sample_count &&
            same(got.data, got.size, pcm->data + info->saved_size + sample * width, count * width),
        "%s: %zu samples from %llu differ", name, count, (unsigned long long)sample);
  free(got.data);
}

/* In order through zevo_decoder_open (by_position 0), or by position
   (read_at, without a rewind callback) through zevo_decoder_open_seekable:
   a stream with its integrity block (by_position 2) is then decoded from
   the index, its MD5 known at open. */
static void check_streaming(const char *name, const bytes *stream, const bytes *pcm, int by_position) {
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, memory_rewind, NULL, NULL};
  zevo_decoder *d;
  zevo_stream_info info;
  bytes samples;
  size_t width;
  int code;
  io.source = stream;
  reader.user = &io;
  if (by_position) {
    reader.rewind = NULL;
    reader.size = memory_size;
  }
  code = by_position ? zevo_decoder_open_seekable(&reader, memory_read_at, &d) : zevo_decoder_open(&reader, &d);
  if (code != ZEVO_OK) {
    CHECK(0, "%s: open: %s", name, zevo_error_message());
    return;
  }
  CHECK(zevo_decoder_info(d, &info) == ZEVO_OK, "%s: info", name);
  CHECK(info.has_audio_md5 == (by_position == 2), "%s: by position %d, MD5 known %d", name, by_position,
        info.has_audio_md5);
  width = (info.eight_bit ? 1u : 2u) * (size_t)info.channels;
  CHECK(info.channels == ((stream->data[1] & 0x80) ? 2 : 1) && info.eight_bit == !!(stream->data[1] & 0x20),
        "%s: channels %d, 8-bit %d", name, info.channels, info.eight_bit);
  CHECK(info.saved_size + info.sample_count * width == pcm->size &&
            same(info.saved_bytes, info.saved_size, pcm->data, info.saved_size),
        "%s: the saved bytes or the sample count differ", name);

  samples = read_all(d, &info, (size_t)info.frame_length, name);
  CHECK(same(samples.data, samples.size, pcm->data + info.saved_size, pcm->size - info.saved_size),
        "%s: frame by frame, the samples differ", name);
  free(samples.data);
  /* back to the start (a rewind), in pieces that do not divide a frame */
  CHECK(zevo_decoder_seek(d, 0) == ZEVO_OK, "%s: seek to 0: %s", name, zevo_error_message());
  samples = read_all(d, &info, 1000, name);
  CHECK(same(samples.data, samples.size, pcm->data + info.saved_size, pcm->size - info.saved_size),
        "%s: in pieces of 1000, the samples differ", name);
  free(samples.data);
  {
    /* forwards and backwards, to frame and segment edges (segments of
       32768 samples) and to the last sample */
    const uint64_t n = info.sample_count, N = (uint64_t)info.frame_length, S = 32768;
    const uint64_t targets[] = {n / 2, n / 3, n - n / 5, 1, n, n > 0 ? n - 1 : 0, 0, n / 2 + 1, N - 1, N, S + N,
                                S - 1, S, 2 * S + 1, 2 * S - 1, n > N ? n - N : 0, N + 1, n > S ? n - S : 0};
    size_t i;
    for (i = 0; i < sizeof targets / sizeof targets[0]; ++i) {
      if (targets[i] <= n) check_seek(d, &info, pcm, targets[i], name);
    }
  }
  CHECK(zevo_decoder_seek(d, info.sample_count + 1) == ZEVO_ERROR_ARGUMENT, "%s: a seek past the end", name);
  zevo_decoder_close(d);
}

/* A fixed stereo stream whose channel 2 record is shorter than channel
   1's would lose the rest of channel 1: extraction and the streaming decoder
   both refuse it, with the same message. */
static void check_short_channel_2(void) {
  /* The header's last four bytes are the sample count, high byte first: 0x000001c0 is 448. */
  static const unsigned char stream[] = {0x10, 0x81, 0,    0,    0x01, 0xc0, /* stereo, N 256, 448 samples */
                                         0x01, 0x40, 0x00, 0x05,             /* zeros of 256, constant 5 of 128 */
                                         0x01, 0x41, 0xff, 0xfe};            /* zeros of 256, constant -2 of 256 */
  static const char message[] = "damaged compressed file: a record of channel 2 is shorter than that of channel 1";
  /* The cast drops const just to fit the type; memory_read copies out of the source and does not
     write to it. */
  const bytes s = {(unsigned char *)stream, sizeof stream};
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, memory_rewind, NULL, NULL};
  zevo_decoder *d;
  void *pcm = NULL;
  size_t pcm_size = 0;
  int16_t buffer[2 * 100];
  size_t count = 0;
  io.source = &s;
  reader.user = &io;
  /* strstr, because the text looked for is a part of the full message. */
  CHECK(zevo_decode_memory(stream, sizeof stream, &pcm, &pcm_size) == ZEVO_ERROR_STREAM &&
            strstr(zevo_error_message(), message) != NULL,
        "extraction: %s", zevo_error_message());
  /* Opening has to succeed, since the header is sound and the damage sits in the records. The
     first read is what reports it, and it must deliver no samples along with the error. */
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(zevo_decoder_read(d, buffer, 100, &count) == ZEVO_ERROR_STREAM && count == 0 &&
            strstr(zevo_error_message(), message) != NULL,
        "streaming: %zu samples, %s", count, zevo_error_message());
  zevo_decoder_close(d);
}

/* The same through a FILE, from the middle of a file (after a prefix). */
static void check_file_decoder(const bytes *stream, const bytes *pcm) {
  FILE *f = tmpfile();
  zevo_decoder *d;
  zevo_stream_info info;
  bytes samples;
  fputs("prefix", f);
  fwrite(stream->data, 1, stream->size, f);
  /* Skips the 6 bytes of "prefix". The decoder has to take the position at opening as the start of
     the stream; were it to go back to the start of the file instead, it would meet the prefix. */
  fseek(f, 6, SEEK_SET);
  CHECK(zevo_decoder_open_file(f, &d) == ZEVO_OK, "open_file: %s", zevo_error_message());
  zevo_decoder_info(d, &info);
  /* Going to the middle and then to 0 forces a real return within the file before the full read. */
  CHECK(zevo_decoder_seek(d, info.sample_count / 2) == ZEVO_OK && zevo_decoder_seek(d, 0) == ZEVO_OK,
        "seeks in a file: %s", zevo_error_message());
  samples = read_all(d, &info, 4096, "file");
  CHECK(same(samples.data, samples.size, pcm->data + info.saved_size, pcm->size - info.saved_size),
        "through a FILE, the samples differ");
  free(samples.data);
  /* The decoder is closed before its FILE. The FILE stays with the caller, who closes it next. */
  zevo_decoder_close(d);
  fclose(f);
}

/* A truncated stream fails on the read that reaches the cut, and on every
   read after it; a seek back starts again. A reader without rewind seeks
   only forwards. */
static void check_streaming_failures(const bytes *stream) {
  /* Shares the data of stream and shortens the size alone, so there is nothing to free. */
  bytes cut = *stream;
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, memory_rewind, NULL, NULL};
  zevo_decoder *d;
  zevo_stream_info info;
  int16_t buffer[2 * 4096];
  size_t count = 0, before = 0;
  int code, i;
  /* Two thirds puts the cut far enough in for some samples to be delivered, yet before the end of
     the records, which the check of delivered asks for. */
  cut.size = stream->size * 2 / 3;
  io.source = &cut;
  reader.user = &io;
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "open: %s", zevo_error_message());
  zevo_decoder_info(d, &info);
  /* Two equal passes: the second starts from a seek made after a failure and has to deliver
     exactly as many samples as the first. */
  for (i = 0; i < 2; ++i) {
    size_t delivered = 0;
    while ((code = zevo_decoder_read(d, buffer, 4096, &count)) == ZEVO_OK && count > 0) delivered += count;
    CHECK(code == ZEVO_ERROR_STREAM && count == 0 && delivered > 0 && delivered < info.sample_count,
          "pass %d: code %d after %zu samples", i, code, delivered);
    /* The failure lasts: another read without a seek must report it again, not an end of stream or
       further samples. */
    CHECK(zevo_decoder_read(d, buffer, 4096, &count) == ZEVO_ERROR_STREAM, "a read after the failure");
    /* The first pass has nothing to be compared with, as before is still 0. */
    CHECK(i == 0 || delivered == before, "the second pass delivered %zu, the first %zu", delivered, before);
    before = delivered;
    CHECK(zevo_decoder_seek(d, 0) == ZEVO_OK, "a seek after the failure: %s", zevo_error_message());
  }
  zevo_decoder_close(d);

  /* The whole stream again. The offset is reset by hand because this reader is about to lose its
     rewind callback. */
  io.source = stream;
  io.offset = 0;
  reader.rewind = NULL;
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "open: %s", zevo_error_message());
  /* The step from 5000 back to 4000 would need a rewind. The refusal must leave the position at
     5000, which the next check reads back, so the stream has to hold at least 5000 samples. */
  CHECK(zevo_decoder_seek(d, 5000) == ZEVO_OK && zevo_decoder_seek(d, 4000) == ZEVO_ERROR_ARGUMENT,
        "without rewind: %s", zevo_error_message());
  CHECK(zevo_decoder_tell(d) == 5000, "a refused seek moved to %llu", (unsigned long long)zevo_decoder_tell(d));
  zevo_decoder_close(d);
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "open: %s", zevo_error_message());
  zevo_decoder_close(d);
  io.offset = 0;
  /* One byte less than the 6-byte header, so opening itself fails. It must set d to NULL, which
     leaves no decoder to close. */
  cut.size = 5;
  io.source = &cut;
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_ERROR_STREAM && d == NULL, "open on 5 bytes");
}

/* ------------------------------------------------------------------ */
/* The conformance vectors                                             */

typedef struct {
  /* As large as the line buffer in load_cases, so a field taken from one line fits without being
     cut. */
  char name[512], input[512];
  zevo_params params;
  int extract_swap; /* the extraction options hold -s */
} vector_case;

/* The command line's options as zevo_params fields. */
static void parse_options(char *text, zevo_params *p) {
  /* strtok writes terminators into text and keeps its place between calls. The option words and
     their values therefore come from one sequence of calls, and text is used up afterwards. */
  char *word = strtok(text, " ");
  while (word != NULL) {
    char *value = NULL;
    /* The letters whose value is the next word: "-c 2" takes two words, "-j" one. A new option
       with a value belongs in this list as well as in the switch; otherwise its value would be
       read as the next option. */
    if (strchr("abcdmnqu", word[1]) != NULL) value = strtok(NULL, " ");
    switch (word[1]) {
      case 'a':
        p->adaptation_depth = atoi(value);
        break;
      case 'b':
        p->block_length = atoi(value);
        break;
      case 'c':
        p->channels = atoi(value);
        break;
      case 'd':
        p->discard_bytes = atoi(value);
        break;
      case 'j':
        p->joint_stereo = 1;
        break;
      case 'm':
        p->mono_channel = atoi(value);
        break;
      case 'n':
        p->sample_count = atoi(value);
        break;
      case 'q':
        p->eight_bit = atoi(value);
        break;
      case 's':
        p->swap_bytes = 1;
        break;
      case 'u':
        p->saved_bytes = atoi(value);
        break;
      case 'w':
        p->wav = 1;
        break;
      default:
        /* Ends the run, so a misspelt option cannot turn into a test of other settings. */
        fprintf(stderr, "unknown option %s in cases.txt\n", word);
        exit(2);
    }
    word = strtok(NULL, " ");
  }
}

/* Reads lines of the form name|input|encoding options|extraction options. It returns their number
   and leaves an array in *cases that the caller frees. */
static int load_cases(const char *dir, vector_case **cases) {
  char path[4096], line[512];
  int count = 0;
  FILE *f;
  snprintf(path, sizeof path, "%s/cases.txt", dir);
  f = fopen(path, "r");
  if (f == NULL) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(2);
  }
  *cases = NULL;
  while (fgets(line, sizeof line, f) != NULL) {
    char *fields[4] = {NULL, NULL, NULL, NULL}, *cursor = line;
    vector_case *c;
    int i;
    if (line[0] == '#' || line[0] == '\n') continue;
    /* Cuts either kind of line end, which would otherwise become part of the last field and so of
       a file name or option. */
    line[strcspn(line, "\r\n")] = '\0';
    /* Splits the line in place by overwriting each bar with a terminator. Fields missing at the
       end stay NULL: "a|b.raw" gives a case with default settings and no swap. */
    for (i = 0; i < 4; ++i) {
      fields[i] = cursor;
      cursor = strchr(cursor, '|');
      if (cursor == NULL) break;
      *cursor++ = '\0';
    }
    *cases = realloc(*cases, (size_t)(count + 1) * sizeof **cases);
    /* Taken after the realloc, which may move the array; the pointer holds for this line's case
       and no longer. */
    c = &(*cases)[count++];
    snprintf(c->name, sizeof c->name, "%s", fields[0]);
    snprintf(c->input, sizeof c->input, "%s", fields[1] != NULL ? fields[1] : "");
    /* The defaults come first, because parse_options sets just the fields its options name. */
    zevo_params_default(&c->params);
    if (fields[2] != NULL) parse_options(fields[2], &c->params);
    c->extract_swap = fields[3] != NULL && strstr(fields[3], "-s") != NULL;
  }
  fclose(f);
  return count;
}

/* The suffix is empty for inputs, which are listed under their full file name. A missing file ends
   the program, as in read_file. */
static bytes vector_file(const char *dir, const char *name, const char *suffix) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s%s", dir, name, suffix);
  return read_file(path);
}

/* decode_memory has no swap setting: it writes what `zevo -x` writes
   without -s. A case extracted with -s expects its 16-bit samples swapped. */
static void unswap(bytes *expected, const void *stream) {
  const unsigned char *header = stream;
  /* With 0x10 set in the second byte the file begins with saved bytes, which are not swapped.
     Their number is stored less one: a header[6] of 43 means 44 bytes, so swapping starts at byte
     44. */
  size_t i, start = (header[1] & 0x10) ? 1u + header[6] : 0;
  if (header[1] & 0x20) return; /* -s does nothing to 8-bit samples */
  /* Stops short of a lone last byte, which has no partner to change places with. */
  for (i = start; i + 1 < expected->size; i += 2) {
    unsigned char t = expected->data[i];
    expected->data[i] = expected->data[i + 1];
    expected->data[i + 1] = t;
  }
}

static void check_vector(const char *dir, const vector_case *c) {
  bytes input = vector_file(dir, c->input, "");
  bytes stream = vector_file(dir, c->name, ".zev");
  bytes restored = vector_file(dir, c->name, ".out");
  void *out = NULL;
  size_t out_size = 0;
  zevo_params verified = c->params;
  int code;
  verified.verify = 1; /* every case decodes to its input */
  verified.plain = 1;  /* the vectors are plain streams: the records only */
  code = zevo_encode_memory(input.data, input.size, &verified, &out, &out_size);
  CHECK(code == ZEVO_OK, "%s: encoding: %s", c->name, zevo_error_message());
  CHECK(same(out, out_size, stream.data, stream.size), "%s: the stream differs (%zu bytes, expected %zu)", c->name,
        out_size, stream.size);
  zevo_free(out);

  code = zevo_decode_memory(stream.data, stream.size, &out, &out_size);
  CHECK(code == ZEVO_OK, "%s: decoding: %s", c->name, zevo_error_message());
  if (c->extract_swap) unswap(&restored, stream.data);
  CHECK(same(out, out_size, restored.data, restored.size), "%s: the restored file differs", c->name);
  {
    bytes pcm;
    pcm.data = out;
    pcm.size = out_size;
    check_streaming(c->name, &stream, &pcm, 0);
    check_streaming(c->name, &stream, &pcm, 1); /* no integrity block: read in order */
    if (strcmp(c->name, "drums-c2j") == 0) check_file_decoder(&stream, &pcm);
    /* The same records with their integrity block, decoded from its index. */
    verified.plain = 0;
    verified.verify = 0;
    code = zevo_encode_memory(input.data, input.size, &verified, &out, &out_size);
    CHECK(code == ZEVO_OK, "%s: encoding: %s", c->name, zevo_error_message());
    if (code == ZEVO_OK) {
      bytes indexed;
      indexed.data = out;
      indexed.size = out_size;
      check_streaming(c->name, &indexed, &pcm, 2);
      check_streaming(c->name, &indexed, &pcm, 0);
      zevo_free(out);
    }
    out = pcm.data;
  }
  zevo_free(out);
  free(input.data);
  free(stream.data);
  free(restored.data);
}

/* ------------------------------------------------------------------ */
/* Settings, refusals, damaged streams                                 */

static void check_defaults(void) {
  zevo_params p;
  memset(&p, 0x55, sizeof p);
  zevo_params_default(&p);
  CHECK(p.channels == 1 && p.joint_stereo == 0 && p.mono_channel == 0 && p.eight_bit == 0 && p.swap_bytes == 0,
        "channel defaults");
  CHECK(p.block_length == 0 && p.adaptation_depth == 3, "block defaults %d %d", p.block_length, p.adaptation_depth);
  CHECK(p.saved_bytes == 0 && p.discard_bytes == 0 && p.sample_count == 0 && p.wav == 0, "other defaults");
  CHECK(p.verify == 0 && p.extra == 0 && p.threads == 0, "verify %d extra %d threads %d", p.verify, p.extra, p.threads);
  CHECK(p.size == sizeof p, "size %zu", p.size);
  CHECK(strchr(zevo_version(), '.') != NULL, "version %s", zevo_version());
}

/* The struct of a later header: fields after size, zero by default. */
typedef struct {
  zevo_params p;
  int later;
  int later_still;
} later_params;

static int encode_with(const bytes *pcm, const zevo_params *p, bytes *stream) {
  void *out;
  size_t out_size;
  const int code = zevo_encode_memory(pcm->data, pcm->size, p, &out, &out_size);
  stream->data = out;
  stream->size = out_size;
  return code;
}

/* The library reads as much of zevo_params as size says: a struct filled
   by hand from zeros (size 0) as far as the fields before size, a later
   header's struct when its unknown fields are at their defaults; other
   sizes are refused, and zevo_params_init writes nothing for them. */
static void check_params_sizes(const bytes *pcm) {
  /* the smallest zevo_params ends with size */
  static const size_t too_small[] = {1, offsetof(zevo_params, size), offsetof(zevo_params, size) + sizeof(size_t) - 1};
  zevo_params p, by_hand = {0};
  later_params later;
  bytes defaults, expected, got;
  size_t i;
  CHECK(encode_with(pcm, NULL, &defaults) == ZEVO_OK, "%s", zevo_error_message());
  zevo_params_default(&p);
  p.channels = 2;
  p.joint_stereo = 1;
  CHECK(encode_with(pcm, &p, &expected) == ZEVO_OK, "%s", zevo_error_message());

  by_hand.channels = 2;
  by_hand.joint_stereo = 1;
  by_hand.adaptation_depth = 3;
  CHECK(encode_with(pcm, &by_hand, &got) == ZEVO_OK && same(got.data, got.size, expected.data, expected.size),
        "a struct filled by hand: %s", zevo_error_message());
  zevo_free(got.data);
  /* zeros alone code as the defaults, as the command line takes 0 for an option not given */
  memset(&by_hand, 0, sizeof by_hand);
  CHECK(encode_with(pcm, &by_hand, &got) == ZEVO_OK && same(got.data, got.size, defaults.data, defaults.size),
        "zeros alone: %s", zevo_error_message());
  zevo_free(got.data);

  memset(&later, 0x55, sizeof later);
  CHECK(zevo_params_init(&later.p, sizeof later) == ZEVO_OK && later.p.size == sizeof later && later.later == 0 &&
            later.later_still == 0 && later.p.channels == 1 && later.p.adaptation_depth == 3,
        "a later header's struct: size %zu, later fields %d %d", later.p.size, later.later, later.later_still);
  later.p.channels = 2;
  later.p.joint_stereo = 1;
  CHECK(encode_with(pcm, &later.p, &got) == ZEVO_OK && same(got.data, got.size, expected.data, expected.size),
        "a later header's struct at its defaults: %s", zevo_error_message());
  zevo_free(got.data);
  later.later_still = 1;
  CHECK(encode_with(pcm, &later.p, &got) == ZEVO_ERROR_ARGUMENT && got.data == NULL &&
            strstr(zevo_error_message(), "does not know") != NULL,
        "a later field set: %s", zevo_error_message());

  for (i = 0; i < sizeof too_small / sizeof too_small[0]; ++i) {
    later_params untouched;
    memset(&later, 0x55, sizeof later);
    untouched = later;
    CHECK(zevo_params_init(&later.p, too_small[i]) == ZEVO_ERROR_ARGUMENT &&
              memcmp(&later, &untouched, sizeof later) == 0,
          "init with size %zu", too_small[i]);
    zevo_params_default(&p);
    p.size = too_small[i];
    CHECK(encode_with(pcm, &p, &got) == ZEVO_ERROR_ARGUMENT && strstr(zevo_error_message(), "zevo_params.size") != NULL,
          "size %zu: %s", too_small[i], zevo_error_message());
  }
  CHECK(zevo_params_init(NULL, sizeof p) == ZEVO_ERROR_ARGUMENT, "init of NULL");
  zevo_free(defaults.data);
  zevo_free(expected.data);
}

/* The command line's own messages for the same settings. */
static void check_refusals(const bytes *pcm) {
  static const struct {
    int block_length, adaptation_depth, channels, saved_bytes, discard_bytes;
    const char *message;
  } refused[] = {
      {1000, 3, 1, 0, 0, "invalid maximum block length"},
      {256, 2, 1, 0, 0, "invalid maximum block length"},
      {2048, 4, 1, 0, 0, "invalid adaptation depth"},
      {2048, 3, 3, 0, 0, "invalid number of channels"},
      {2048, 3, 1, 256, 0, "invalid number of saved bytes"},
      {2048, 3, 1, 4, 4, "-d and -u cannot be combined (both set where the samples begin)"},
  };
  size_t i;
  for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
    zevo_params p;
    void *out = (void *)1;
    size_t out_size = 1;
    int code;
    zevo_params_default(&p);
    p.block_length = refused[i].block_length;
    p.adaptation_depth = refused[i].adaptation_depth;
    p.channels = refused[i].channels;
    p.saved_bytes = refused[i].saved_bytes;
    p.discard_bytes = refused[i].discard_bytes;
    code = zevo_encode_memory(pcm->data, pcm->size, &p, &out, &out_size);
    CHECK(code == ZEVO_ERROR_REFUSED, "refusal %zu: code %d", i, code);
    CHECK(strcmp(zevo_error_message(), refused[i].message) == 0, "refusal %zu: message \"%s\"", i,
          zevo_error_message());
    CHECK(out == NULL && out_size == 0, "refusal %zu leaves a buffer", i);
  }
  {
    void *out;
    size_t out_size;
    zevo_params p;
    zevo_params_default(&p);
    p.channels = 2;
    CHECK(zevo_encode_memory(pcm->data, 6, &p, &out, &out_size) == ZEVO_ERROR_REFUSED, "odd byte count");
    CHECK(strstr(zevo_error_message(), "do not make a whole stereo sample pair") != NULL, "%s", zevo_error_message());
    p.threads = -1;
    CHECK(zevo_encode_memory(pcm->data, 8, &p, &out, &out_size) == ZEVO_ERROR_REFUSED &&
              strcmp(zevo_error_message(), "invalid number of threads") == 0,
          "threads -1: %s", zevo_error_message());
    CHECK(zevo_encode_memory(NULL, 4, NULL, &out, &out_size) == ZEVO_ERROR_ARGUMENT, "NULL input");
    CHECK(zevo_decode_memory(pcm->data, pcm->size, NULL, &out_size) == ZEVO_ERROR_ARGUMENT, "NULL output");
    /* The header and the integrity block of one segment. */
    CHECK(zevo_encode_memory(NULL, 0, NULL, &out, &out_size) == ZEVO_OK && out != NULL && out_size == 6 + 52,
          "an empty input is a stream of no samples");
    zevo_free(out);
  }
}

/* Every prefix of a stream is refused with an error code and a message,
   the header's own bytes included. */
static void check_truncation(const bytes *stream) {
  size_t cut, refused = 0, tried = 0;
  for (cut = 0; cut < stream->size; cut += cut < 64 ? 1 : stream->size / 97 + 1) {
    void *out = (void *)1;
    size_t out_size = 1;
    const int code = zevo_decode_memory(stream->data, cut, &out, &out_size);
    ++tried;
    if (code == ZEVO_OK) {
      zevo_free(out);
      continue;
    }
    ++refused;
    CHECK(code == ZEVO_ERROR_STREAM, "cut at %zu: code %d", cut, code);
    CHECK(zevo_error_message()[0] != '\0', "cut at %zu: no message", cut);
    CHECK(out == NULL && out_size == 0, "cut at %zu leaves a buffer", cut);
  }
  CHECK(refused == tried, "%zu of %zu truncated streams decoded", tried - refused, tried);
  CHECK(zevo_decode_memory(stream->data, 6, &(void *){NULL}, &(size_t){0}) == ZEVO_ERROR_STREAM &&
            strcmp(zevo_error_message(), "compressed file is truncated") == 0,
        "the header alone: %s", zevo_error_message());
}

/* The buffer of zevo_decode_memory_limited never grows past its limit,
   whatever the header announces: silence is one byte of stream for up to
   4096 samples, so a few hundred bytes can announce gigabytes. */
static void check_limit(void) {
  const size_t samples = 1000000, size = 2 * samples;
  unsigned char *silence = calloc(size, 1);
  void *stream, *out;
  size_t stream_size, out_size;
  int code;
  CHECK(silence != NULL && zevo_encode_memory(silence, size, NULL, &stream, &stream_size) == ZEVO_OK, "%s",
        zevo_error_message());
  CHECK(stream_size < 1000, "silence takes %zu bytes", stream_size);
  CHECK(zevo_decode_memory_limited(stream, stream_size, size, &out, &out_size) == ZEVO_OK &&
            same(out, out_size, silence, size),
        "at the limit: %s", zevo_error_message());
  zevo_free(out);
  code = zevo_decode_memory_limited(stream, stream_size, size - 1, &out, &out_size);
  CHECK(code == ZEVO_ERROR_LIMIT && out == NULL && out_size == 0, "one byte below the limit: code %d", code);
  CHECK(strcmp(zevo_error_message(), "the output is larger than the limit of 1999999 bytes") == 0, "%s",
        zevo_error_message());
  CHECK(strcmp(zevo_error_string(ZEVO_ERROR_LIMIT), "the restored file is larger than the limit") == 0, "%s",
        zevo_error_string(ZEVO_ERROR_LIMIT));
  /* The header changed behind the same records (and without the integrity
     block, which would find it changed): 2^32 - 1 samples are more than
     its bytes can hold, refused at once; 983040 (0xF0000, a frame per
     byte of records) are decoded up to the limit. */
  {
    const unsigned char *trailer = (const unsigned char *)stream + stream_size - 8;
    stream_size -= (size_t)trailer[0] << 24 | (size_t)trailer[1] << 16 | (size_t)trailer[2] << 8 | trailer[3];
  }
  memset((unsigned char *)stream + 2, 0xFF, 4);
  code = zevo_decode_memory_limited(stream, stream_size, 1 << 20, &out, &out_size);
  CHECK(code == ZEVO_ERROR_STREAM && out == NULL && strstr(zevo_error_message(), "not a ZEVO stream") != NULL,
        "2^32 - 1 samples: code %d %s", code, zevo_error_message());
  memcpy((unsigned char *)stream + 2, "\0\x0F\0\0", 4);
  code = zevo_decode_memory_limited(stream, stream_size, 1 << 20, &out, &out_size);
  CHECK(code == ZEVO_ERROR_LIMIT && out == NULL, "forged sample count: code %d %s", code, zevo_error_message());
  CHECK(zevo_decode_memory_limited(stream, stream_size, 0, NULL, &out_size) == ZEVO_ERROR_ARGUMENT, "NULL output");
  zevo_free(stream);
  free(silence);
}

static void check_encode_stream(const bytes *wav) {
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, memory_rewind, memory_size, NULL};
  zevo_writer writer = {memory_write, NULL};
  zevo_params p;
  void *expected;
  size_t expected_size;
  io.source = wav;
  reader.user = writer.user = &io;
  zevo_params_default(&p);
  p.wav = 1;
  p.joint_stereo = 1;
  CHECK(zevo_encode_memory(wav->data, wav->size, &p, &expected, &expected_size) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(zevo_encode_stream(&reader, &writer, &p) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(same(io.sink.data, io.sink.size, expected, expected_size), "the callbacks' stream differs");
  {
    void *restored;
    size_t restored_size;
    CHECK(zevo_decode_memory(expected, expected_size, &restored, &restored_size) == ZEVO_OK, "%s",
          zevo_error_message());
    CHECK(same(restored, restored_size, wav->data, wav->size), "the WAV file does not come back");
    zevo_free(restored);
  }

  p.verify = 1;
  CHECK(zevo_encode_stream(&reader, &writer, &p) == ZEVO_ERROR_ARGUMENT, "verify without the stream in memory");
  p.verify = 0;
  p.size = 1;
  CHECK(zevo_encode_stream(&reader, &writer, &p) == ZEVO_ERROR_ARGUMENT && io.sink.size == expected_size,
        "a size smaller than any zevo_params: %s", zevo_error_message());
  p.size = sizeof p;
  io.offset = 0;
  io.fail_after = 0;
  CHECK(zevo_encode_stream(&reader, &writer, &p) == ZEVO_ERROR_IO, "a failing writer");
  CHECK(strcmp(zevo_error_message(), "error writing the output file (the write callback failed)") ==
            0,
        "%s", zevo_error_message());
  zevo_free(expected);
  free(io.sink.data);
}

/* A reader like a pipe (no size, no rewind) codes with sample_count, as
   zevo -n does from standard input; without it the input is refused. */
static void check_encode_pipe(const bytes *pcm) {
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, NULL, NULL, NULL};
  zevo_writer writer = {memory_write, NULL};
  zevo_params p;
  void *expected;
  size_t expected_size;
  io.source = pcm;
  reader.user = writer.user = &io;
  zevo_params_default(&p);
  p.channels = 2;
  CHECK(
      zevo_encode_stream(&reader, &writer, &p) == ZEVO_ERROR_REFUSED &&
          strcmp(zevo_error_message(),
                 "the size of the input file cannot be determined; -n gives the sample count") == 0,
      "a pipe without sample_count: %s", zevo_error_message());
  p.sample_count = (int)(pcm->size / 4);
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &expected, &expected_size) == ZEVO_OK, "%s", zevo_error_message());
  free(io.sink.data);
  io.sink.data = NULL;
  io.sink.size = 0;
  CHECK(zevo_encode_stream(&reader, &writer, &p) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(same(io.sink.data, io.sink.size, expected, expected_size), "the stream from a pipe differs");
  zevo_free(expected);
  free(io.sink.data);
}

/* A WAV file with a LIST chunk after its samples (as editors write tags)
   comes back byte for byte from memory; the streaming decoder, which reads
   only forwards, sees the canonical header that every decoder of the format
   gets, and the same samples. */
static void check_wav_with_chunks(const bytes *wav) {
  static const unsigned char tags[] = "LIST\x0e\0\0\0INFOICMT\x02\0\0\0ok";
  /* Leaves out the terminator of the string literal, which gives 22 bytes: 8 of chunk header and
     the 14 (0x0e) it announces, made up of INFO, ICMT, a 4-byte size and "ok". */
  const size_t tags_size = sizeof tags - 1;
  bytes file;
  zevo_params p;
  void *stream, *restored;
  size_t stream_size, restored_size, riff;
  file.size = wav->size + tags_size;
  /* A copy, since the header is changed below and wav is still needed as the reference. */
  file.data = malloc(file.size);
  memcpy(file.data, wav->data, wav->size);
  memcpy(file.data + wav->size, tags, tags_size);
  /* The RIFF size counts what follows its own field, so it is the file size less 8, stored low
     byte first. It has to grow with the added chunk for the header to match the file. */
  riff = file.size - 8;
  file.data[4] = (unsigned char)(riff & 0xff);
  file.data[5] = (unsigned char)(riff >> 8 & 0xff);
  file.data[6] = (unsigned char)(riff >> 16 & 0xff);
  file.data[7] = (unsigned char)(riff >> 24 & 0xff);
  zevo_params_default(&p);
  p.wav = 1;
  p.joint_stereo = 1;
  CHECK(zevo_encode_memory(file.data, file.size, &p, &stream, &stream_size) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(zevo_decode_memory(stream, stream_size, &restored, &restored_size) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(same(restored, restored_size, file.data, file.size), "the WAV file with chunks does not come back");
  {
    bytes s, samples;
    memory_io io = {NULL, 0, {NULL, 0}, -1};
    /* No rewind and no size: the decoder cannot look at the end of the stream first and come back. */
    zevo_reader reader = {memory_read, NULL, NULL, NULL};
    zevo_decoder *d;
    zevo_stream_info info;
    s.data = stream;
    s.size = stream_size;
    io.source = &s;
    reader.user = &io;
    CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "%s", zevo_error_message());
    zevo_decoder_info(d, &info);
    CHECK(info.saved_size == 44 && memcmp(info.saved_bytes, "RIFF", 4) == 0, "saved bytes: %zu", info.saved_size);
    samples = read_all(d, &info, 4096, "wav with chunks");
    /* Compares with the file before the chunk was added. This counts on the sample WAV having a
       44-byte header and nothing after its samples. */
    CHECK(same(samples.data, samples.size, wav->data + 44, wav->size - 44), "the samples differ");
    free(samples.data);
    zevo_decoder_close(d);
  }
  zevo_free(stream);
  zevo_free(restored);
  free(file.data);
}

/* The searching encoder: another stream of the same format, verified,
   read by the streaming decoder like any other. */
static void check_extra(const bytes *pcm) {
  zevo_params p;
  void *plain, *searched;
  size_t plain_size, searched_size;
  zevo_params_default(&p);
  p.channels = 2;
  p.joint_stereo = 1;
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &plain, &plain_size) == ZEVO_OK, "%s", zevo_error_message());
  p.extra = 1;
  p.verify = 1;
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &searched, &searched_size) == ZEVO_OK, "extra: %s",
        zevo_error_message());
  CHECK(!same(searched, searched_size, plain, plain_size), "extra wrote the default stream");
  {
    bytes stream;
    stream.data = searched;
    stream.size = searched_size;
    check_streaming("extra", &stream, pcm, 2);
  }
  zevo_free(plain);
  zevo_free(searched);
}

/* ------------------------------------------------------------------ */
/* Two threads at once                                                 */

/* Each thread codes its own stream four times, with 1, 3 and all worker
   threads inside the library: the stream must be the one coded on the main
   thread with one worker, and the samples must come back. */
typedef struct {
  /* What one thread works on. The main thread fills it before the start and reads ok after the
     join; in between it belongs to its thread, so no lock is needed. */
  const bytes *pcm;
  zevo_params params;
  void *expected;
  size_t expected_size;
  const bytes *damaged; /* decoded between the round trips: a failure in this thread only */
  int ok;
} worker;

static void *round_trips(void *arg) {
  static const int worker_threads[] = {1, 3, 0, 3};
  worker *w = arg;
  int i;
  w->ok = 1;
  for (i = 0; i < 4; ++i) {
    void *stream, *pcm;
    size_t stream_size, pcm_size;
    char kept[256];
    snprintf(kept, sizeof kept, "%s", zevo_error_message());
    w->params.threads = worker_threads[i];
    if (zevo_encode_memory(w->pcm->data, w->pcm->size, &w->params, &stream, &stream_size) != ZEVO_OK ||
        zevo_decode_memory(stream, stream_size, &pcm, &pcm_size) != ZEVO_OK) {
      w->ok = 0;
      return NULL;
    }
    w->ok &= same(stream, stream_size, w->expected, w->expected_size);
    w->ok &= same(pcm, pcm_size, w->pcm->data, w->pcm->size);
    w->ok &= strcmp(zevo_error_message(), kept) == 0; /* the other thread's failures stay there */
    zevo_free(stream);
    zevo_free(pcm);
    if (w->damaged != NULL) {
      w->ok &= zevo_decode_memory(w->damaged->data, w->damaged->size, &pcm, &pcm_size) == ZEVO_ERROR_STREAM;
      w->ok &= strcmp(zevo_error_message(), "compressed file is truncated") == 0;
    }
  }
  return NULL;
}

static void check_threads(const bytes *a, const bytes *b, const bytes *damaged) {
  worker w[2];
  pthread_t t[2];
  int i;
  zevo_params_default(&w[0].params);
  w[0].params.channels = 2;
  w[0].params.joint_stereo = 1;
  w[0].pcm = a;
  w[0].damaged = damaged;
  zevo_params_default(&w[1].params);
  w[1].params.channels = 2;
  w[1].params.block_length = 1024;
  w[1].pcm = b;
  w[1].damaged = NULL;
  for (i = 0; i < 2; ++i) {
    w[i].params.threads = 1;
    /* The references are coded one after the other with a single worker, before either thread
       exists. */
    CHECK(zevo_encode_memory(w[i].pcm->data, w[i].pcm->size, &w[i].params, &w[i].expected, &w[i].expected_size) ==
              ZEVO_OK,
          "%s", zevo_error_message());
  }
  for (i = 0; i < 2; ++i) CHECK(pthread_create(&t[i], NULL, round_trips, &w[i]) == 0, "thread %d", i);
  for (i = 0; i < 2; ++i) {
    /* expected is freed after the join, since the thread compares with it in every round. */
    pthread_join(t[i], NULL);
    CHECK(w[i].ok, "thread %d: streams differ, samples do not come back, or messages crossed threads", i);
    zevo_free(w[i].expected);
  }
}

/* ------------------------------------------------------------------ */

static int print_message(const char *path) {
  bytes stream = read_file(path);
  void *pcm;
  size_t pcm_size;
  const int code = zevo_decode_memory(stream.data, stream.size, &pcm, &pcm_size);
  printf("%d %s\n", code, zevo_error_message());
  /* Called after a failed decoding too, where pcm is NULL, as check_truncation requires of such a
     call. */
  zevo_free(pcm);
  free(stream.data);
  /* Status 0 even when decoding fails: the result is the printed code and message. */
  return 0;
}

/* Streams with their integrity block: zevo_test_memory tells intact from
   damaged, a file's decoder knows the stored MD5 at open, and a decoder
   reading in order fails once the block shows the damage it read. */
static void check_integrity(const bytes *pcm) {
  bytes damaged;
  void *stream;
  size_t stream_size, count;
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, memory_rewind, NULL, NULL};
  zevo_params p;
  zevo_decoder *d;
  zevo_stream_info info;
  int16_t buffer[2 * 4096];
  int code = ZEVO_OK;
  FILE *f = tmpfile();
  zevo_params_default(&p);
  p.channels = 2;
  p.joint_stereo = 1;
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &stream, &stream_size) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(zevo_test_memory(stream, stream_size) == ZEVO_OK, "intact: %s", zevo_error_message());
  fwrite(stream, 1, stream_size, f);
  rewind(f);
  CHECK(zevo_decoder_open_file(f, &d) == ZEVO_OK, "open_file: %s", zevo_error_message());
  zevo_decoder_info(d, &info);
  CHECK(info.size == sizeof info && info.has_audio_md5 == 1, "a file's stored MD5 is known at open");
  zevo_decoder_close(d);
  fclose(f);
  /* A low bit flipped in the middle of the records. */
  ((unsigned char *)stream)[stream_size / 2] ^= 0x01;
  CHECK(zevo_test_memory(stream, stream_size) == ZEVO_ERROR_STREAM &&
            strstr(zevo_error_message(), "damaged compressed file") != NULL,
        "damaged: %s", zevo_error_message());
  damaged.data = stream;
  damaged.size = stream_size;
  io.source = &damaged;
  reader.user = &io;
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "open: %s", zevo_error_message());
  zevo_decoder_info(d, &info);
  CHECK(info.has_audio_md5 == 0, "a reader that cannot seek learns of the MD5 only at the end");
  do {
    code = zevo_decoder_read(d, buffer, 4096, &count);
  } while (code == ZEVO_OK && count > 0);
  CHECK(code == ZEVO_ERROR_STREAM && strstr(zevo_error_message(), "damaged compressed file") != NULL,
        "read in order, the damage is found: %s", zevo_error_message());
  zevo_decoder_close(d);
  zevo_free(stream);
}

/* The sample rate and tags: given in zevo_params, read back from a file at
   open (and the rate of a WAV file from its header, also in order); the
   restored samples are those without them; a WAV file as a stream, and
   tags with plain, are refused with what the program says. */
static void check_metadata(const bytes *pcm, const bytes *wav) {
  const char *const tags[] = {"TITLE=Drums", "ALBUM=Excerpts"};
  void *stream, *restored;
  size_t stream_size, restored_size;
  memory_io io = {NULL, 0, {NULL, 0}, -1};
  zevo_reader reader = {memory_read, memory_rewind, NULL, NULL};
  zevo_params p;
  zevo_decoder *d;
  zevo_stream_info info;
  bytes wav_stream;
  FILE *f = tmpfile();
  zevo_params_default(&p);
  p.sample_rate = 44100;
  p.tags = tags;
  p.tag_count = 2;
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &stream, &stream_size) == ZEVO_OK, "%s", zevo_error_message());
  CHECK(zevo_decode_memory(stream, stream_size, &restored, &restored_size) == ZEVO_OK &&
            same(restored, restored_size, pcm->data, pcm->size),
        "tags change no restored byte: %s", zevo_error_message());
  zevo_free(restored);
  fwrite(stream, 1, stream_size, f);
  rewind(f);
  CHECK(zevo_decoder_open_file(f, &d) == ZEVO_OK, "open_file: %s", zevo_error_message());
  zevo_decoder_info(d, &info);
  CHECK(info.sample_rate == 44100 && info.tag_count == 2 && strcmp(info.tags[0], tags[0]) == 0 &&
            strcmp(info.tags[1], tags[1]) == 0,
        "a file's rate and tags are known at open: %u, %zu tags", (unsigned)info.sample_rate, info.tag_count);
  zevo_decoder_close(d);
  fclose(f);
  zevo_free(stream);
  p.plain = 1;
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &stream, &stream_size) == ZEVO_ERROR_REFUSED &&
            strstr(zevo_error_message(), "-p writes the records alone") != NULL,
        "plain with tags: %s", zevo_error_message());
  p.plain = 0;
  p.tags = NULL;
  CHECK(zevo_encode_memory(pcm->data, pcm->size, &p, &stream, &stream_size) == ZEVO_ERROR_ARGUMENT,
        "NULL tags with a count: %s", zevo_error_message());
  zevo_params_default(&p);
  p.wav = 1;
  CHECK(zevo_encode_memory(wav->data, wav->size, &p, &stream, &stream_size) == ZEVO_OK, "%s", zevo_error_message());
  wav_stream.data = stream;
  wav_stream.size = stream_size;
  io.source = &wav_stream;
  reader.user = &io;
  CHECK(zevo_decoder_open(&reader, &d) == ZEVO_OK, "open: %s", zevo_error_message());
  zevo_decoder_info(d, &info);
  CHECK(info.sample_rate == 22050 && info.tag_count == 0 && info.tags == NULL, "a WAV file's rate: %u",
        (unsigned)info.sample_rate);
  zevo_decoder_close(d);
  zevo_free(stream);
  CHECK(zevo_decode_memory(wav->data, wav->size, &restored, &restored_size) == ZEVO_ERROR_STREAM &&
            strcmp(zevo_error_message(), "not a ZEVO stream (it begins like a WAV file)") == 0,
        "a WAV file as a stream: %s", zevo_error_message());
}

int main(int argc, char **argv) {
  vector_case *cases;
  int count, i;
  bytes wav, drums, orchestra, drums_stream, header_only;
  if (argc == 3 && strcmp(argv[1], "--message") == 0) return print_message(argv[2]);
  if (argc != 3) {
    fprintf(stderr, "usage: capi_test VECTORS_DIR SAMPLE_WAV | --message STREAM_FILE\n");
    return 2;
  }
  count = load_cases(argv[1], &cases);
  CHECK(count >= 40, "only %d vectors", count);
  for (i = 0; i < count; ++i) check_vector(argv[1], &cases[i]);
  free(cases);

  wav = read_file(argv[2]);
  drums = vector_file(argv[1], "drums", ".raw");
  orchestra = vector_file(argv[1], "orchestra", ".raw");
  drums_stream = vector_file(argv[1], "drums-c2j", ".zev");
  header_only = drums_stream;
  header_only.size = 6;
  check_defaults();
  check_params_sizes(&drums);
  check_refusals(&drums);
  check_truncation(&drums_stream);
  check_limit();
  check_streaming_failures(&drums_stream);
  check_short_channel_2();
  check_encode_stream(&wav);
  check_encode_pipe(&drums);
  check_wav_with_chunks(&wav);
  check_extra(&drums);
  check_integrity(&drums);
  check_metadata(&drums, &wav);
  check_threads(&drums, &orchestra, &header_only);
  free(wav.data);
  free(drums.data);
  free(orchestra.data);
  free(drums_stream.data);
  if (checks_status() != 0) return 1;
  printf("all checks passed (%d vectors)\n", count);
  return 0;
}
