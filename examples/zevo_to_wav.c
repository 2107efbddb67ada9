/* zevo_to_wav: decodes a ZEVO stream into a WAV file with the streaming
 * decoder, frame by frame, as a player plug-in would.
 *
 *   zevo_to_wav STREAM OUTPUT.wav [SAMPLE_RATE]
 *
 * A stream made from a WAV file (zevo -w) keeps a WAV header as its saved
 * bytes, which is written unchanged: the file's own header, so that the
 * output is the original file, or, for a file whose other chunks the stream
 * keeps after its audio (which zevo -x restores too), a canonical header for
 * the same audio. Any other stream gets a plain 44-byte header; the stream
 * does not record the sample rate, so it is taken from the command line
 * (default 44100). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zevo.h>

static void put16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)(v & 0xff);
  p[1] = (unsigned char)(v >> 8 & 0xff);
}

static void put32(unsigned char *p, unsigned long v) {
  put16(p, (unsigned)(v & 0xffff));
  put16(p + 2, (unsigned)(v >> 16 & 0xffff));
}

static int write_header(FILE *out, const zevo_stream_info *info, unsigned long rate) {
  unsigned char h[44];
  const unsigned bytes_per_sample = info->eight_bit ? 1 : 2;
  const unsigned block = bytes_per_sample * (unsigned)info->channels;
  const unsigned long data = (unsigned long)info->sample_count * block;
  if (info->saved_size >= 12 && memcmp(info->saved_bytes, "RIFF", 4) == 0 &&
      memcmp(info->saved_bytes + 8, "WAVE", 4) == 0) {
    return fwrite(info->saved_bytes, 1, info->saved_size, out) == info->saved_size;
  }
  memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data + (data & 1));
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1); /* PCM */
  put16(h + 22, (unsigned)info->channels);
  put32(h + 24, rate);
  put32(h + 28, rate * block);
  put16(h + 32, block);
  put16(h + 34, 8 * bytes_per_sample);
  memcpy(h + 36, "data", 4);
  put32(h + 40, data);
  return fwrite(h, 1, sizeof h, out) == sizeof h;
}

/* WAV samples: 8-bit unsigned, 16-bit little-endian. */
static size_t to_wav_bytes(const int16_t *samples, size_t values, int eight_bit, unsigned char *bytes) {
  size_t i;
  for (i = 0; i < values; ++i) {
    if (eight_bit) {
      bytes[i] = (unsigned char)(samples[i] + 128);
    } else {
      put16(bytes + 2 * i, (unsigned)(uint16_t)samples[i]);
    }
  }
  return eight_bit ? values : 2 * values;
}

/* Returns 0, or 1 after a message on standard error. */
static int decode(zevo_decoder *decoder, FILE *out, const char *out_name, unsigned long rate) {
  zevo_stream_info info;
  int16_t *samples;
  unsigned char *bytes;
  size_t count, values;
  int code = ZEVO_OK, failed = 0;
  zevo_decoder_info(decoder, &info);
  values = (size_t)info.frame_length * (size_t)info.channels;
  samples = malloc(values * sizeof *samples);
  bytes = malloc(2 * values);
  if (samples == NULL || bytes == NULL) {
    fprintf(stderr, "out of memory\n");
    failed = 1;
  } else if (!write_header(out, &info, rate)) {
    perror(out_name);
    failed = 1;
  }
  while (!failed && (code = zevo_decoder_read(decoder, samples, (size_t)info.frame_length, &count)) == ZEVO_OK &&
         count > 0) {
    const size_t n = to_wav_bytes(samples, count * (size_t)info.channels, info.eight_bit, bytes);
    if (fwrite(bytes, 1, n, out) != n) {
      perror(out_name);
      failed = 1;
    }
  }
  if (!failed && code != ZEVO_OK) {
    fprintf(stderr, "%s\n", zevo_error_message());
    failed = 1;
  }
  free(samples);
  free(bytes);
  return failed;
}

int main(int argc, char **argv) {
  FILE *in, *out;
  zevo_decoder *decoder;
  int failed;
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: zevo_to_wav STREAM OUTPUT.wav [SAMPLE_RATE]\n");
    return 2;
  }
  in = fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 1;
  }
  if (zevo_decoder_open_file(in, &decoder) != ZEVO_OK) {
    fprintf(stderr, "%s: %s\n", argv[1], zevo_error_message());
    return 1;
  }
  out = fopen(argv[2], "wb");
  if (out == NULL) {
    perror(argv[2]);
    return 1;
  }
  failed = decode(decoder, out, argv[2], argc == 4 ? strtoul(argv[3], NULL, 10) : 44100);
  if (fclose(out) != 0 && !failed) {
    perror(argv[2]);
    failed = 1;
  }
  zevo_decoder_close(decoder);
  fclose(in);
  return failed;
}
