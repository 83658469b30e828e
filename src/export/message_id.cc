#include "export/message_id.h"

#include "export/sha256.h"

namespace pkt {

namespace {

// Every part goes in with its length before it, so that moving bytes from
// one field to the next changes the hash.
void put_u64(Sha256& h, uint64_t n) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(n >> (8 * i));
  h.update(std::span(bytes, 8));
}

void put_text(Sha256& h, std::string_view text) {
  put_u64(h, text.size());
  h.update(text);
}

}  // namespace

std::string message_hash(const ArchiveMessage& m) {
  Sha256 h;
  // A name for what is hashed, so that a later change of the parts gives
  // other ids rather than colliding with these.
  put_text(h, "pktconv message 1");
  put_text(h, m.from);
  put_text(h, m.to);
  put_text(h, m.subject);
  put_text(h, m.conference);
  for (std::string_view node : m.node) put_text(h, node);
  put_u64(h, static_cast<uint32_t>(m.date));
  put_u64(h, m.status);
  put_u64(h, m.key);
  put_text(h, m.text);
  return hex_digest(h.finish(), 16);
}

std::string message_id(const ArchiveMessage& m) { return message_id_of_hash(message_hash(m)); }

std::string message_id_of_hash(std::string_view hash) {
  std::string id = "<";
  id += hash;
  id += "@pktconv.invalid>";
  return id;
}

}  // namespace pkt
