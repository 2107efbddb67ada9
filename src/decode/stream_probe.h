// Whether bytes are a ZEVO stream at all, before anything is decoded or
// reported: the command line refuses to compress a stream again or to
// replace one, and extraction refuses what is plainly something else
// rather than reporting its bytes as a version and a sample count.
#pragma once

#include "common/byte_io.h"
#include "format/stream_header.h"

namespace zevo {

// header has just been read from input. Refuses, in this order, what starts
// like another kind of file (a WAV or FLAC file, ...: "not a ZEVO stream"),
// an old version or an unknown frame length (CheckStreamHeader), and a
// header whose sample count needs more bytes than the input has after the
// saved bytes (at least one per frame; "not a ZEVO stream"). A stream cut
// off before its records begin is left to the reader, which reports it as
// truncated.
void CheckStreamStart(const StreamHeader& header, ByteSource& input);

// A stream recognisable by the blocks after its records (an integrity or a
// WAV-chunk block that checks out at its end), read by position: false for
// an input that cannot seek, and for a stream written with -p. The read
// position stays where it was.
bool IsZevoStream(ByteSource& input);

// Whether the file that the stream restores begins with a WAV header (its
// saved bytes do), read by position from the stream's first byte.
bool RestoresWavFile(ByteSource& input);

}  // namespace zevo
