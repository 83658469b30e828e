// The Message-IDs an mbox holds, so that an export adds each message once.
//
// An id is kept as a 16-byte digest: the 128 bits of its own hash for an
// id of this export's form ("<" 32 hexadecimal digits "@pktconv.invalid>",
// message_id.h), the first 128 bits of a SHA-256 of the id for any other
// (another program's). Two ids then share a digest only by a collision of
// 128 bits.
//
// The digests are kept in a table of open addressing, at most three
// quarters full, that doubles as it fills: 16 to 32 bytes an id and no
// allocation of its own for each. An mbox of 1,000,000 messages takes a
// table of 2^21 digests, 32 MiB, and 48 MiB for the moment it grows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pkt {

using MessageIdDigest = std::array<uint8_t, 16>;

// The digest of an id as a Message-ID field holds it: what stands between
// its angle brackets, or without them the field's text less the blanks
// around it.
MessageIdDigest message_id_digest(std::string_view id);

class MessageIdSet {
 public:
  // False when the digest was held already.
  bool insert(const MessageIdDigest& d);
  size_t size() const { return count_; }

 private:
  void grow();
  // A slot of all zero bytes is empty; the digest of zeros is held aside.
  std::vector<MessageIdDigest> slots_;
  size_t count_ = 0;
  bool zero_held_ = false;
};

}  // namespace pkt
