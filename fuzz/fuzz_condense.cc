// Condenses arbitrary line texts as one message, through the real body
// buffer into memory, and checks what the body must be whatever the text
// holds: written in whole blocks with at most a short last one, counted
// exactly in RECORDS, exactly the bytes of the one-character-at-a-time
// reference condenser, well formed, never longer than the text, and giving
// back the text up to the converter's documented changes.
//
// Input: byte 0 says how many times over the message's lines are fed (1 to
// 256), so that short inputs reach the flushes every 12,280 bytes; then the
// lines, each a length byte whose low 7 bits give 0 to 127 and that many
// text bytes, the last line cut short by the end of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "condense/body_buffer.h"
#include "condense/line_condenser.h"
#include "condense/reference_condenser_test_util.h"
#include "formats/body_stream.h"
#include "fuzz_check.h"

namespace {

using namespace pkt;

struct Capture {
  std::string body;
  bool short_block = false;  // a block below BUFFSIZE has been written
};

int capture_block(void* ctx, const uint8_t* data, size_t n) {
  auto& c = *static_cast<Capture*>(ctx);
  fuzz::require(n > 0 && n <= BUFFSIZE, "a block write holds 1 to BUFFSIZE bytes");
  fuzz::require(!c.short_block, "only the last block of a body is short");
  c.short_block = n < BUFFSIZE;
  c.body.append(reinterpret_cast<const char*>(data), n);
  return 0;
}

// Text fed per input, at most: a few flushes' worth.
constexpr size_t kMaxText = 4 * BUFFSIZE;

// Live across inputs, as the converter's buffer does across messages.
BodyBuffer buf;
BodyBuffer reference_buf;

int keep_block(void* ctx, const uint8_t* data, size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned rounds = 1u + data[0];
  std::vector<std::span<const uint8_t>> lines;
  for (size_t at = 1; at < size;) {
    const size_t len = std::min<size_t>(data[at] & 0x7F, size - at - 1);
    lines.emplace_back(data + at + 1, len);
    at += 1 + len;
  }

  Capture capture;
  buf.sink = {capture_block, &capture};
  reset_body_buffer(buf);
  std::string reference;
  reference_buf.sink = {keep_block, &reference};
  reset_body_buffer(reference_buf);
  std::string text;
  for (unsigned r = 0; r < rounds && text.size() < kMaxText; ++r) {
    for (std::span<const uint8_t> line : lines) {
      SCANLINE(buf, line);
      test_util::reference_SCANLINE(reference_buf, line);
      text.append(reinterpret_cast<const char*>(line.data()), line.size());
    }
  }
  end_message_body(buf);
  end_message_body(reference_buf);
  fuzz::require(capture.body == reference, "the body is the reference condenser's, byte for byte");

  fuzz::require(buf.error == 0, "no block write failed");
  fuzz::require(buf.RECORDS >= 0 &&
                    static_cast<size_t>(buf.RECORDS) == capture.body.size(),
                "RECORDS equals the bytes written");
  fuzz::require(capture.body.size() <= text.size(), "the body is no longer than the text");

  // The decoder takes a 255 followed by 4 for an error and 0 to 3 for a tag
  // code, so a run code counting fewer than 5 cannot survive both checks.
  std::string decoded;
  const BodyStatus status = decode_body(
      {reinterpret_cast<const uint8_t*>(capture.body.data()), capture.body.size()},
      decoded);
  fuzz::require(status.error == BodyError::kNone, "the body is well formed");
  fuzz::require(fuzz::gives_back(decoded, text), "the body gives back the text");
  return 0;
}
