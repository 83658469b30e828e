#include "keys/message_key.h"

#include <string_view>

#include "formats/tags.h"
#include "keys/crc32.h"

namespace pkt {

namespace {

// The record holds the register as a signed field; only its bits matter.
void feed(POLDPTRRCD& rec, std::span<const uint8_t> text) {
  rec.KEYCRC = static_cast<int32_t>(
      MAKECRC(text, static_cast<uint32_t>(rec.KEYCRC)));
}

}  // namespace

bool line_feeds_key(std::span<const uint8_t> line) {
  const std::string_view text(reinterpret_cast<const char*>(line.data()),
                              line.size());
  // PLTAG and QDMAILTAG both begin with character 254, which ordinary text
  // rarely holds: one search for it spares both tag searches on most lines.
  static_assert(PLTAG[0] == QDMAILTAG[0]);
  const size_t first_254 = text.find(PLTAG[0]);
  if (first_254 != std::string_view::npos &&
      (text.find(PLTAG, first_254) != std::string_view::npos ||
       text.find(QDMAILTAG, first_254) != std::string_view::npos)) {
    return false;
  }
  return text.find(LARKPOSTTAG) == std::string_view::npos;
}

void begin_key(POLDPTRRCD& rec) {
  rec.KEYCRC = static_cast<int32_t>(NEWCRC);
  feed(rec, rec.INFO[0].bytes());
  feed(rec, rec.INFO[1].bytes());
  feed(rec, rec.SUBJECT.bytes());
}

void feed_line(POLDPTRRCD& rec, std::span<const uint8_t> line) {
  if (line_feeds_key(line)) feed(rec, line);
}

void finish_key(POLDPTRRCD& rec) {
  feed(rec, rec.CONFERENCE.bytes());
  rec.THRDID = rec.KEYCRC;
}

}  // namespace pkt
