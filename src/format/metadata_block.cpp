/*
 * Serialises the sample rate and tags into a block and reads them back, validating the text on the
 * way in. ParseMetadataBlock walks the length-prefixed tags and passes each to TagFault, which
 * checks the name byte by byte and the value one UTF-8 sequence at a time. MakeMetadataBlock does
 * no such check, so its caller must pass valid tags.
 */
#include "format/metadata_block.h"

#include "format/blocks.h"

namespace zevo {

namespace {

constexpr size_t kFixedContents = 8;  // R, T

// The length of the UTF-8 sequence that starts at text[i], 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  // Leads C0 and C1 are left out because they could only start overlong forms, and F5 upwards
  // would pass U+10FFFF.
  const size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                   : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                  : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  const uint8_t second = byte(i + 1);
  // These four leads narrow the range of the second byte: E0 80 would be overlong, ED A0 would
  // start a surrogate.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return n;
}

}  // namespace

std::string TagFault(const std::string& tag) {
  const size_t equals = tag.find('=');
  if (equals == std::string::npos) return "no '=' between its name and its value";
  if (equals == 0) return "an empty name";
  for (size_t i = 0; i < equals; ++i) {
    // Bytes from 0x80 up are rejected whether char is signed (negative, below 0x20) or unsigned
    // (above 0x7D).
    if (tag[i] < 0x20 || tag[i] > 0x7D) return "a name of other characters than printable ASCII";
  }
  for (size_t i = equals + 1; i < tag.size();) {
    const size_t n = Utf8Length(tag, i);
    if (n == 0) return "a value that is no UTF-8";
    if (tag[i] == '\0') return "a NUL character in its value";
    i += n;
  }
  return "";
}

std::vector<uint8_t> MakeMetadataBlock(const StreamMetadata& metadata) {
  std::vector<uint8_t> contents;
  PutBig32(contents, metadata.sampleRate);
  PutBig32(contents, metadata.tags.size());
  for (const std::string& tag : metadata.tags) {
    PutBig32(contents, tag.size());
    contents.insert(contents.end(), tag.begin(), tag.end());
  }
  return MakeBlock(kMetadataTag, contents);
}

bool ParseMetadataBlock(std::span<const uint8_t> contents, StreamMetadata& metadata) {
  if (contents.size() < kFixedContents) return false;
  metadata.sampleRate = Big32(&contents[0]);
  const uint32_t count = Big32(&contents[4]);
  metadata.tags.clear();
  size_t at = kFixedContents;
  for (uint32_t k = 0; k < count; ++k) {
    // at never exceeds contents.size(), so the subtraction cannot wrap. A huge count fails here
    // once the bytes run out, since nothing is reserved from it.
    if (contents.size() - at < 4) return false;
    const uint32_t n = Big32(&contents[at]);
    at += 4;
    if (contents.size() - at < n) return false;
    std::string tag(contents.begin() + static_cast<ptrdiff_t>(at), contents.begin() + static_cast<ptrdiff_t>(at + n));
    // On a false return metadata may already hold the sample rate and earlier tags.
    if (!TagFault(tag).empty()) return false;
    metadata.tags.push_back(std::move(tag));
    at += n;
  }
  return true;
}

}  // namespace zevo
