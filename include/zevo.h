/*
 * zevo.h: the C interface of the ZEVO lossless audio codec.
 *
 * Link with `pkg-config --cflags --libs zevo` (zevo-static for the static
 * library), or in CMake with find_package(zevo) and the target zevo::zevo
 * (shared) or zevo::zevo_static.
 * A program that only decodes (a player) can link the static decoder library
 * instead, which holds no encoder: `pkg-config --cflags --libs zevo-decoder`
 * or zevo::zevo_decoder. It has every function below except
 * zevo_params_init, zevo_encode_memory and zevo_encode_stream.
 *
 * What the codec codes: a file of PCM samples (mono or stereo interleaved;
 * 16-bit signed little-endian, 16-bit byte-swapped or 8-bit unsigned),
 * optionally preceded by up to 255 bytes kept unchanged (a WAV header), is
 * turned into a compressed stream, and the stream back into the same bytes.
 *
 * Conventions:
 * - Every function that can fail returns 0 (ZEVO_OK) on success and one of
 *   the nonzero ZEVO_ERROR_ codes otherwise. zevo_error_message() then says
 *   what failed.
 * - The library never prints and never ends the process. Besides each
 *   thread's last error message it keeps no state between calls outside the
 *   objects it hands out, so any number of threads may code streams at the
 *   same time; one zevo_decoder must not be used by two threads at once.
 * - Buffers returned by the library are released with zevo_free().
 */
#ifndef ZEVO_H
#define ZEVO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version (the build reads it from here). */
#define ZEVO_VERSION_MAJOR 1
#define ZEVO_VERSION_MINOR 62
#define ZEVO_VERSION_PATCH 0

/* The version of the library actually linked, as "major.minor.patch". */
const char *zevo_version(void);

/* ------------------------------------------------------------------ */
/* Errors                                                              */

enum {
  ZEVO_OK = 0,
  /* A null pointer where an object is needed, or a value the call cannot
     take (a seek past the end, a backward seek on a stream that cannot be
     rewound). */
  ZEVO_ERROR_ARGUMENT = 1,
  /* The encoder refused the settings or the input (for example a block
     length that is no power of two, or bytes that do not make a whole
     sample). */
  ZEVO_ERROR_REFUSED = 2,
  /* The stream is not a ZEVO stream, is of an old version, is damaged or
     ends too early. */
  ZEVO_ERROR_STREAM = 3,
  /* A read or write callback, or a FILE, reported a failure. */
  ZEVO_ERROR_IO = 4,
  /* Memory ran out. */
  ZEVO_ERROR_MEMORY = 5,
  /* A failure that fits none of the above. */
  ZEVO_ERROR_INTERNAL = 6,
  /* Verification (zevo_params.verify) found that the written stream does
     not decode to the input. */
  ZEVO_ERROR_VERIFY = 7,
  /* The restored file would be larger than the limit that
     zevo_decode_memory_limited was given (or zevo_decode_memory's,
     ZEVO_DECODE_MEMORY_LIMIT). */
  ZEVO_ERROR_LIMIT = 8
};

/* The message of the last call that failed in the calling thread: what
   failed, worded as the zevo program words the same failure but without
   its line breaks, "program terminated" or a source position (for example
   "compressed file is truncated"). Each thread has its own; the text stays
   valid until the next failing call in the same thread. "" when no call
   has failed. */
const char *zevo_error_message(void);

/* A short description of an error code ("the stream is damaged or
   truncated", ...), never NULL. */
const char *zevo_error_string(int code);

/* Releases a buffer returned by zevo_encode_memory or zevo_decode_memory.
   NULL is allowed. */
void zevo_free(void *p);

/* ------------------------------------------------------------------ */
/* Compression settings                                                */

/* What the zevo command line can set for compression. zevo_params_default
   gives the command line's defaults; change only what you need.

   The struct grows without breaking programs: later versions add fields
   only at its end, below size, each with a default of zero, and the library
   reads only as much of it as size says the caller's struct has. A program
   keeps working with every later libzevo.so.1 without being rebuilt
   (binaries linked before size existed, with 1.61, call functions of their
   own that the shared library keeps), and a program built with a later
   header runs on an earlier library as long as it leaves every field that
   library does not know at zero; otherwise the calls that take the settings
   fail with ZEVO_ERROR_ARGUMENT. A struct filled by hand from zeros (size
   0) is read as far as the fields before size: to use a field below size,
   start from zevo_params_default. */
typedef struct zevo_params {
  int channels;         /* -c: 1 = mono input, 2 = stereo (interleaved) input */
  int joint_stereo;     /* -j: 1 = predict channel 2 from channel 1 */
  int mono_channel;     /* -m: 0 = code every channel; 1 or 2 = code only that
                           channel of a stereo input (a mono stream) */
  int eight_bit;        /* -q: 0 = 16-bit signed samples, 1 = 8-bit unsigned */
  int swap_bytes;       /* -s: 1 = the 16-bit samples are byte-swapped */
  int block_length;     /* -b: frame length, a power of two 128..4096 (at
                           adaptation depths 2 and 3 at least 512); 0 = not
                           given: 2048, or with extra 2048 or 4096,
                           whichever codes the input smaller */
  int adaptation_depth; /* -a: 1 = fixed block length, 2 or 3 = adaptive; 3 */
  int saved_bytes;      /* -u: bytes at the start of the input kept unchanged
                           in the stream, 0..255 */
  int discard_bytes;    /* -d: bytes at the start of the input dropped (not
                           restored); cannot be combined with saved_bytes */
  int sample_count;     /* -n: samples per channel to code; 0 = all of them */
  int wav;              /* -w: 1 = read channels and sample width from the
                           input's WAV header (when it has one), replacing
                           channels, eight_bit and saved_bytes; the file
                           comes back byte for byte whatever its chunks
                           (zevo(1), WAV FILES); 24-bit, float and other
                           WAV files are refused */
  int verify;           /* -v: 1 = decode the written stream and compare it
                           with the input (costs one decode); a mismatch is
                           ZEVO_ERROR_VERIFY. zevo_encode_memory only. */
  int extra;            /* -e: 1 = the searching encoder: the same format,
                           read by every decoder, smaller and slower */
  int threads;          /* -T: worker threads, 0 = every available core, 1 =
                           the calling thread only (verify's decoding
                           computes the MD5 on a second); at most 64 are
                           used. The stream is the same for every count. */
  size_t size;          /* sizeof(zevo_params) of the header the program was
                           built with, set by zevo_params_default; 0 = the
                           fields above only */
  /* Fields added later go here; each one's default is zero. */
  int plain;            /* -p (since 1.62): 1 = the records only, without
                           the integrity block after them: byte for byte the
                           stream of earlier versions */
  uint32_t sample_rate; /* --rate (since 1.62): the sample rate in Hz,
                           stored with the stream for players; 0 = none
                           (with wav, the WAV header gives it and a
                           different one is refused) */
  const char *const *tags; /* --tag (since 1.62): tag_count tags, each
                           "NAME=VALUE" (a NAME of printable ASCII without
                           '=', a UTF-8 VALUE), stored with the stream;
                           they never change the restored bytes. A sample
                           rate or tags cannot be combined with plain. */
  size_t tag_count;
} zevo_params;

/* Fills the size bytes at p with the defaults: the fields this library
   knows, zeros for later ones, and size. size is sizeof(zevo_params) as the
   caller knows it; zevo_params_default passes it, and only bindings that do
   not use this header call zevo_params_init themselves. Fails with
   ZEVO_ERROR_ARGUMENT, writing nothing, for a NULL p or a size smaller than
   a struct with size in it. */
int zevo_params_init(zevo_params *p, size_t size);

/* zevo_params_default is inline so that it passes the size of the struct
   this program was compiled with, and never writes past it whichever
   library it runs with. (C89 has no inline.) */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define ZEVO_INLINE static inline
#elif defined(__GNUC__)
#define ZEVO_INLINE static __inline__
#else
#define ZEVO_INLINE static
#endif

/* The command line's defaults, with size set. */
ZEVO_INLINE void zevo_params_default(zevo_params *p) { zevo_params_init(p, sizeof *p); }

/* ------------------------------------------------------------------ */
/* Whole buffers in memory                                             */

/* Compresses the pcm_size bytes at pcm, laid out as described at the top
   (the input file of the command line), into a new buffer *stream of
   *stream_size bytes. p NULL means the defaults. On failure *stream is NULL
   and *stream_size 0; ZEVO_ERROR_ARGUMENT for a p->size that is no
   zevo_params size or settings this library does not know (above). */
int zevo_encode_memory(const void *pcm, size_t pcm_size, const zevo_params *p, void **stream, size_t *stream_size);

/* Restores the file that a stream was made from: the saved bytes (if any)
   followed by the samples in their original layout, exactly what
   `zevo -x` writes (16-bit samples little-endian, as without -s), on every
   available core. The buffer grows with what is restored, never past
   ZEVO_DECODE_MEMORY_LIMIT bytes (ZEVO_ERROR_LIMIT). On failure *pcm is
   NULL and *pcm_size 0. */
int zevo_decode_memory(const void *stream, size_t stream_size, void **pcm, size_t *pcm_size);

/* zevo_decode_memory's limit: 4 GiB, more than any WAV file holds (a few
   bytes of stream can announce up to 16 GiB of samples). */
#define ZEVO_DECODE_MEMORY_LIMIT ((uint64_t)1 << 32)

/* zevo_decode_memory with a limit of the caller's: a stream whose restored
   file would be larger than max_pcm_size bytes fails with
   ZEVO_ERROR_LIMIT once that many bytes are restored, so memory never
   grows past about max_pcm_size whatever the stream announces. For longer
   files, decode with zevo_decoder_open (one frame in memory). */
int zevo_decode_memory_limited(const void *stream, size_t stream_size, uint64_t max_pcm_size, void **pcm,
                               size_t *pcm_size);

/* Decodes a stream and checks it as zevo_decode_memory does, keeping none
   of the samples: ZEVO_OK when it is intact (its integrity block, when it
   has one, agrees with every segment and the MD5 of the audio), otherwise
   ZEVO_ERROR_STREAM with the message that names the damaged samples. Like
   `zevo -i`. */
int zevo_test_memory(const void *stream, size_t stream_size);

/* ------------------------------------------------------------------ */
/* Callbacks for streams that are not in memory                        */

typedef struct zevo_reader {
  /* Reads up to size bytes into buffer and stores their number in *got
     (fewer is fine; 0 means the end of the input). Returns 0, or nonzero on
     a read error. Required. */
  int (*read)(void *user, void *buffer, size_t size, size_t *got);
  /* Goes back to the first byte of the input. Returns 0 on success. May be
     NULL: a decoder then seeks only forwards. */
  int (*rewind)(void *user);
  /* Stores the input's total size in bytes, counted from its first byte.
     Returns 0, or nonzero when it is not known (a pipe). May be NULL. */
  int (*size)(void *user, uint64_t *size);
  void *user; /* handed to every callback */
} zevo_reader;

typedef struct zevo_writer {
  /* Writes all size bytes of data. Returns 0, or nonzero on a failure. */
  int (*write)(void *user, const void *data, size_t size);
  void *user;
} zevo_writer;

/* Compresses from a reader into a writer, holding only a frame in memory.
   The reader needs size unless sample_count is set (also with wav); it is
   never rewound. */
int zevo_encode_stream(const zevo_reader *input, const zevo_writer *output, const zevo_params *p);

/* ------------------------------------------------------------------ */
/* Streaming decoder, for players                                      */

/* Decodes a stream frame by frame from a reader or a FILE, holding one
   frame in memory. Samples come out as signed 16-bit values, stereo
   interleaved (channel 1 first), in the machine's byte order; the samples
   of an 8-bit stream are the unsigned bytes minus 128 (-128..127). */
typedef struct zevo_decoder zevo_decoder;

typedef struct zevo_stream_info {
  int channels;                     /* 1 or 2 */
  int eight_bit;                    /* 1: the samples were 8-bit unsigned */
  int joint_stereo;                 /* 1: channel 2 may be predicted from channel 1 */
  int adaptive;                     /* 1: frames are split into sub-blocks */
  int frame_length;                 /* samples per channel in a frame: the most
                                       that one zevo_decoder_read delivers */
  int format_version;               /* 16 for version 1.6 */
  uint64_t sample_count;            /* samples per channel, as the header
                                       announces (the few damaged streams that
                                       the decoder tolerates, as zevo -x does,
                                       may hold fewer) */
  const unsigned char *saved_bytes; /* the bytes kept unchanged (a WAV file's
                                       header); valid until zevo_decoder_close */
  size_t saved_size;                /* their number, 0..255 */
  size_t size;                      /* sizeof(zevo_stream_info) of the header
                                       the program was built with, set by
                                       zevo_decoder_info */
  /* Fields added later go here. */
  int has_audio_md5;                /* since 1.62: 1 when the stream stores
                                       the MD5 of its audio (its integrity
                                       block) and the decoder found it at
                                       open, which needs a reader that can
                                       seek (zevo_decoder_open_file of a
                                       file, zevo_decoder_open_seekable);
                                       0 otherwise */
  unsigned char audio_md5[16];      /* that MD5: of the samples as
                                       zevo_decoder_read delivers them,
                                       each signed little-endian in two
                                       bytes (one for 8-bit streams),
                                       interleaved */
  uint32_t sample_rate;             /* since 1.62: the sample rate in Hz,
                                       from the WAV header that the stream
                                       restores, else as the encoder was
                                       given it (its metadata block, found
                                       at open like the MD5); 0 when not
                                       known */
  size_t tag_count;                 /* since 1.62: the stream's tags */
  const char *const *tags;          /* tag_count strings "NAME=VALUE"
                                       (UTF-8), NULL when there are none;
                                       valid until zevo_decoder_close */
} zevo_stream_info;

/* Reads the stream's header and saved bytes through reader (copied; its
   user pointer must stay valid until zevo_decoder_close). The stream starts
   at the reader's first byte. */
int zevo_decoder_open(const zevo_reader *reader, zevo_decoder **decoder);

/* The same from file's current position. The decoder does not close file.
   A file that cannot seek (a pipe) seeks only forwards; one that can is
   read by position as zevo_decoder_open_seekable reads. */
int zevo_decoder_open_file(FILE *file, zevo_decoder **decoder);

/* Reads up to size bytes at offset (counted from the reader's first byte)
   into buffer and stores their number in *got: fewer only at the end of the
   input. Returns 0, or nonzero on a read error. It must not move what
   reader's read callback reads next. */
typedef int (*zevo_read_at)(void *user, uint64_t offset, void *buffer, size_t size, size_t *got);

/* Since 1.62: zevo_decoder_open with a reader that can also read at any
   position (read_at; reader must give its size). A stream with an
   integrity block is then decoded from its index: each segment (about
   32768 samples) is read by position and checked against its CRC-32 before
   any sample of it is delivered, and zevo_decoder_seek goes straight to the
   segment that holds the target, forwards or backwards. A stream without
   the block is read as zevo_decoder_open reads it. */
int zevo_decoder_open_seekable(const zevo_reader *reader, zevo_read_at read_at, zevo_decoder **decoder);

/* Fills the size bytes at info with the stream's properties, known from the
   moment it is open: the fields this library knows, zeros for later ones,
   and size. zevo_decoder_info passes the size of the struct this program
   was compiled with. */
int zevo_decoder_info_sized(const zevo_decoder *decoder, zevo_stream_info *info, size_t size);
ZEVO_INLINE int zevo_decoder_info(const zevo_decoder *decoder, zevo_stream_info *info) {
  return zevo_decoder_info_sized(decoder, info, sizeof *info);
}

/* Delivers the next samples of the current frame, decoding the next frame
   when the current one is used up: at most capacity (> 0) samples per
   channel (capacity * channels values) into samples, their number per
   channel in *count, 0 at the end of the stream. With capacity >= frame_length every
   call delivers one whole frame. A damaged or truncated stream fails
   (ZEVO_ERROR_STREAM), and so does every later read until a seek. */
int zevo_decoder_read(zevo_decoder *decoder, int16_t *samples, size_t capacity, size_t *count);

/* Makes sample (per channel, 0 .. sample_count) the next one delivered
   (the end, where a tolerated damaged stream holds fewer samples).
   Read by position (zevo_decoder_open_seekable, or zevo_decoder_open_file
   of a file), a stream with an integrity block starts again at the segment
   that holds sample, and at most the frames of that segment before it are
   entropy decoded. Otherwise the frames before it are entropy decoded but
   not reconstructed, from the current frame on, or from the start of the
   stream for a backward seek (which needs a reader that can rewind). */
int zevo_decoder_seek(zevo_decoder *decoder, uint64_t sample);

/* The next sample that zevo_decoder_read delivers (per channel). */
uint64_t zevo_decoder_tell(const zevo_decoder *decoder);

/* Releases the decoder. NULL is allowed. */
void zevo_decoder_close(zevo_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif /* ZEVO_H */
