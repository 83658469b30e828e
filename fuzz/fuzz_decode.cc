// Decodes arbitrary bytes as a body stream, whole and fed in chunks, and
// checks that the two agree exactly (text, error and its offset), that an
// error names a 255 inside the body that begins the malformed item, and
// that the text kept on an error is what the body before that item gives.
//
// Input: byte 0 seeds the chunk sizes (0 to 7 bytes, empty chunks
// included); the rest is the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/body_stream.h"
#include "fuzz_check.h"

namespace {

using namespace pkt;

void append_text(void* ctx, const uint8_t* data, size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t seed = 0x9E3779B9u ^ data[0];
  const std::span<const uint8_t> body(data + 1, size - 1);

  std::string whole;
  const BodyStatus whole_status = decode_body(body, whole);

  std::string chunked;
  BodyDecoder dec;
  dec.out = {append_text, &chunked};
  for (size_t at = 0; at < body.size();) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    const size_t n = std::min<size_t>(seed % 8, body.size() - at);
    feed_body(dec, body.subspan(at, n));
    at += n;
  }
  const BodyStatus chunked_status = finish_body(dec);

  fuzz::require(chunked == whole, "chunked and whole decoding give the same text");
  fuzz::require(chunked_status.error == whole_status.error &&
                    chunked_status.offset == whole_status.offset,
                "chunked and whole decoding give the same status");

  if (whole_status.error == BodyError::kNone) {
    fuzz::require(whole_status.offset == 0, "a well-formed body has offset 0");
    return 0;
  }
  const uint64_t at = whole_status.offset;
  fuzz::require(at < body.size() && body[at] == 255, "the error names a 255 of the body");
  switch (whole_status.error) {
    case BodyError::kEndAfterEscape:
      fuzz::require(at + 1 == body.size(), "an end after a 255 is at the last byte");
      break;
    case BodyError::kBadCode:
      fuzz::require(at + 1 < body.size() && body[at + 1] == 4, "a bad code is 255, 4");
      break;
    case BodyError::kCutRunCode:
      fuzz::require(at + 2 == body.size() && body[at + 1] > 4,
                    "a cut run code is a 255 and its count at the end");
      break;
    case BodyError::kNone:
      break;
  }
  std::string before;
  const BodyStatus before_status = decode_body(body.first(at), before);
  fuzz::require(before_status.error == BodyError::kNone,
                "the body before the malformed item is well formed");
  fuzz::require(before == whole, "the text kept is what the items before the error give");
  return 0;
}
