/*
 * Builds a reverse map from each byte's UTF-8 text in the Cp437 table to that byte, then turns
 * UTF-8 back into bytes one sequence at a time.
 */
#include "forms/cp437_bytes.h"

#include "formats/body_stream.h"

namespace pkt {

Cp437Bytes::Cp437Bytes(const Cp437& cp) {
  for (int b = 0; b < 256; ++b) {
    const std::string_view c = cp.of(static_cast<uint8_t>(b));
    if (!c.empty()) byte_.emplace(c, static_cast<uint8_t>(b));
  }
  // A line end maps to the mark even if some table entry also maps to "\n".
  byte_["\n"] = LINE_BREAK_MARK;
}

bool Cp437Bytes::of(std::string_view utf8, std::string& bytes) const {
  bytes.clear();
  for (size_t at = 0; at < utf8.size();) {
    // The length of the UTF-8 sequence its first byte announces.
    const auto lead = static_cast<uint8_t>(utf8[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto found = byte_.find(utf8.substr(at, length));
    // An unknown sequence ends the conversion, with bytes holding only what came before it.
    if (found == byte_.end()) return false;
    bytes += static_cast<char>(found->second);
    at += length;
  }
  return true;
}

}  // namespace pkt
