#include "feed/message_id.h"

#include <algorithm>
#include <array>

#include "feed/sha256.h"
#include "formats/bytes.h"

namespace pkt {

namespace {

// Every part goes in with its length before it, so that moving bytes from
// one field to the next changes the hash. The parts are gathered and handed
// to the hash in one piece as far as they fit: the fields are a few dozen
// bytes each, and each update of the library has a cost of its own. The
// stream hashed is the same whichever way it is cut.
class Parts {
 public:
  explicit Parts(Sha256& h) : h_(h) {}
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  void put_u64(uint64_t n) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(n >> (8 * i));
    put_bytes(std::span<const uint8_t>(bytes, 8));
  }

  void put_text(std::string_view text) {
    put_u64(text.size());
    put_bytes(as_bytes(text));
  }

  // What is gathered goes to the hash.
  void flush() {
    h_.update(std::span<const uint8_t>(held_.data(), size_));
    size_ = 0;
  }

 private:
  void put_bytes(std::span<const uint8_t> bytes) {
    if (bytes.size() > held_.size() - size_) {
      flush();
      if (bytes.size() > held_.size()) {
        h_.update(bytes);
        return;
      }
    }
    std::copy(bytes.begin(), bytes.end(), held_.begin() + static_cast<ptrdiff_t>(size_));
    size_ += bytes.size();
  }

  Sha256& h_;
  std::array<uint8_t, 512> held_;
  size_t size_ = 0;
};

}  // namespace

std::string message_hash(const ArchiveMessage& m) {
  if (!m.hash.empty()) return std::string(m.hash);
  Sha256 h;
  Parts parts(h);
  // A name for what is hashed, so that a later change of the parts gives
  // other ids rather than colliding with these.
  parts.put_text("pktconv message 1");
  parts.put_text(m.from);
  parts.put_text(m.to);
  parts.put_text(m.subject);
  parts.put_text(m.conference);
  for (std::string_view node : m.node) parts.put_text(node);
  parts.put_u64(static_cast<uint32_t>(m.date));
  parts.put_u64(m.status);
  parts.put_u64(m.key);
  parts.put_text(m.text);
  parts.flush();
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
