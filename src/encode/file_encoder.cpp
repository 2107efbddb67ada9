/*
 * Checks that the metadata can be stored, codes the input through EncodeWav or EncodeStream, then
 * appends the metadata block and the stream end. The order of the calls is the order of the bytes
 * in the output, so it must be kept. The report from the coding call is handed on to
 * WriteStreamEnd, and the summary lines need a console.
 */
#include "encode/file_encoder.h"

#include "common/fatal.h"
#include "format/metadata_block.h"

namespace zevo {

namespace {

void RefuseWhatCannotBeStored(const EncoderOptions& options) {
  const StreamMetadata& metadata = options.metadata;
  // Without metadata there is nothing to refuse, so -p alone passes.
  if (metadata.Empty()) return;
  if (options.plain != 0) {
    FatalExit("-p writes the records alone: a sample rate or tags need the metadata block after them, program "
              "terminated");
  }
  for (const std::string& tag : metadata.tags) {
    const std::string fault = TagFault(tag);
    if (!fault.empty()) FatalExit(Format("invalid tag %s: %s, program terminated", tag.c_str(), fault.c_str()));
  }
  // The block is built here just for its length, and EncodeFile builds it again to write it. A
  // length equal to the limit is accepted.
  const uint64_t length = MakeMetadataBlock(metadata).size();
  if (length > kMostMetadataBytes) {
    FatalExit(Format("the tags take %llu bytes; a stream keeps at most %llu, program terminated",
                     static_cast<unsigned long long>(length), static_cast<unsigned long long>(kMostMetadataBytes)));
  }
}

void PrintMetadata(const StreamMetadata& metadata, size_t blockLength, std::FILE* console) {
  std::fprintf(console, "\nstored metadata   : %zu bytes after the audio (", blockLength);
  if (metadata.sampleRate != 0) {
    // The comma needs both parts: 44100 with three tags prints "44100 Hz, 3 tags", two tags alone
    // print "2 tags".
    std::fprintf(console, "%u Hz%s", metadata.sampleRate, metadata.tags.empty() ? "" : ", ");
  }
  if (!metadata.tags.empty()) {
    std::fprintf(console, "%zu tag%s", metadata.tags.size(), metadata.tags.size() == 1 ? "" : "s");
  }
  std::fprintf(console, ")");
}

}  // namespace

WavCoding EncodeFile(ByteSource& input, ByteSink& output, const EncoderOptions& options, bool wav,
                     std::FILE* console) {
  RefuseWhatCannotBeStored(options);
  WavCoding coding{options, std::nullopt};
  if (wav) {
    coding = EncodeWav(input, output, options, console);
  } else {
    coding.report = EncodeStream(input, output, options, console);
  }
  const std::vector<uint8_t> metadata =
      options.metadata.Empty() ? std::vector<uint8_t>{} : MakeMetadataBlock(options.metadata);
  // Empty metadata makes this a write of zero bytes, so no block is added.
  output.Write(metadata.data(), metadata.size());
  WriteStreamEnd(coding.report, options, output, console);
  if (console == nullptr) return coding;
  if (coding.chunks) {
    const WavChunks& chunks = *coding.chunks;
    std::fprintf(console, "\nstored WAV chunks : %llu bytes after the audio (%llu before and %llu after the samples)",
                 static_cast<unsigned long long>(kWavChunksFraming + chunks.before + chunks.after),
                 static_cast<unsigned long long>(chunks.before), static_cast<unsigned long long>(chunks.after));
  }
  if (!metadata.empty()) PrintMetadata(options.metadata, metadata.size(), console);
  return coding;
}

}  // namespace zevo
