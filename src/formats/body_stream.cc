/*
 * Decodes the body stream as a state machine on item_len that survives between chunks. Literal
 * bytes go to the sink in one piece up to each 255, a tag code writes its tag text, and a run code
 * writes its repeated byte. finish_body reports an item cut off by the end, and decode_body
 * connects the decoder to a string for a body held whole in memory.
 */
#include "formats/body_stream.h"

#include <cstring>

#include "formats/tags.h"

namespace pkt {

namespace {

constexpr uint8_t LAST_TAG_CODE = 3;

void put_text(BodyDecoder& dec, const uint8_t* data, size_t n) {
  if (n != 0) dec.out.write(dec.out.ctx, data, n);
}

void put_tag(BodyDecoder& dec, uint8_t code) {
  const std::span<const uint8_t> text = as_bytes(TAG_TEXTS[code]);
  // The last character of TAG_TEXTS[code] is not written.
  put_text(dec, text.data(), text.size() - 1);
}

void put_run(BodyDecoder& dec, uint8_t count, uint8_t c) {
  // The count is a uint8_t, so at most 255 bytes are used.
  uint8_t run[255];
  std::memset(run, c, count);
  put_text(dec, run, count);
}

bool fail(BodyDecoder& dec, BodyError error) {
  dec.status = {error, dec.item_offset};
  return false;
}

}  // namespace

std::string_view body_error_text(BodyError error) {
  switch (error) {
    case BodyError::kNone: return "well formed";
    case BodyError::kEndAfterEscape: return "body ends right after a 255";
    case BodyError::kBadCode: return "255 followed by 4";
    case BodyError::kCutRunCode: return "run code cut off by the end of the body";
  }
  return "unknown error";
}

bool feed_body(BodyDecoder& dec, std::span<const uint8_t> chunk) {
  if (dec.status.error != BodyError::kNone) return false;
  const uint64_t base = dec.offset;
  dec.offset += chunk.size();

  const uint8_t* p = chunk.data();
  const size_t n = chunk.size();
  size_t i = 0;
  while (i < n) {
    // 0 means between items, 1 after a 255, and 2 after a run code's count.
    switch (dec.item_len) {
      case 0: {
        // Literal bytes up to the next 255 go out as one piece.
        const auto* hit = static_cast<const uint8_t*>(std::memchr(p + i, ESCAPE, n - i));
        // Without a 255 the rest of the chunk is literal and the chunk is done.
        const size_t escape = hit ? static_cast<size_t>(hit - p) : n;
        put_text(dec, p + i, escape - i);
        if (escape == n) return true;
        // The 255's offset within the whole body, reported if the item turns out malformed.
        dec.item_offset = base + escape;
        dec.item_len = 1;
        i = escape + 1;
        break;
      }
      case 1: {
        const uint8_t second = p[i++];
        if (second == BAD_CODE) return fail(dec, BodyError::kBadCode);
        // 0 to 3 are tag codes and 4 has been rejected, so 5 to 255 is a run count.
        if (second <= LAST_TAG_CODE) {
          put_tag(dec, second);
          dec.item_len = 0;
        } else {
          dec.item_count = second;
          dec.item_len = 2;
        }
        break;
      }
      default:
        // Only item_len 2 reaches here: this byte is the run's c.
        put_run(dec, dec.item_count, p[i++]);
        dec.item_len = 0;
        break;
    }
  }
  return true;
}

BodyStatus finish_body(BodyDecoder& dec) {
  // A body ending on a 255 leaves item_len 1 and gives kEndAfterEscape. One ending on "255 7"
  // leaves 2 and gives kCutRunCode.
  if (dec.status.error == BodyError::kNone && dec.item_len != 0) {
    fail(dec, dec.item_len == 1 ? BodyError::kEndAfterEscape : BodyError::kCutRunCode);
  }
  return dec.status;
}

BodyStatus decode_body(std::span<const uint8_t> body, std::string& text) {
  text.clear();
  BodyDecoder dec;
  dec.out = {[](void* ctx, const uint8_t* data, size_t n) {
               static_cast<std::string*>(ctx)->append(
                   reinterpret_cast<const char*>(data), n);
             },
             &text};
  // feed_body's result is not needed, since finish_body returns the status either way.
  feed_body(dec, body);
  return finish_body(dec);
}

}  // namespace pkt
