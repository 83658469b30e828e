/*
 * Turns Message-ID text into 16-byte digests and holds them in a hash set that uses open
 * addressing with linear probing. message_id_digest strips the angle brackets or the blanks around
 * the id. It then takes the hexadecimal hash directly from an id of the export's own form, or the
 * first 16 bytes of a SHA-256 of any other id. insert grows the table before it would pass three
 * quarters full and probes from a slot chosen by the digest's first eight bytes. An all-zero slot
 * means empty, so an all-zero digest is recorded in a flag.
 */
#include "mail/message_id_set.h"

#include <algorithm>

#include "feed/sha256.h"
#include "mail/mail_header.h"

namespace pkt {

namespace {

// A power of two, and doubling keeps it one, so "& mask" can pick a slot.
constexpr size_t kFirstSlots = 1024;

// Lowercase digits only, so an id with uppercase hex is not of the own form and gets hashed
// instead.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The 128 bits of an id of this export's form, "HASH@pktconv.invalid";
// false for any other.
bool own_digest(std::string_view id, MessageIdDigest& d) {
  // 32 hex digits, '@', then the domain.
  if (id.size() != 33 + kMailDomain.size() || id[32] != '@' || !id.ends_with(kMailDomain)) {
    return false;
  }
  for (size_t i = 0; i < d.size(); ++i) {
    const int high = hex_value(id[2 * i]);
    const int low = hex_value(id[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    d[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t slot_of(const MessageIdDigest& d, size_t mask) {
  // A digest is a hash already: its first bytes pick the slot.
  uint64_t n = 0;
  // The first eight bytes, read little-endian.
  for (size_t i = 0; i < 8; ++i) n |= uint64_t{d[i]} << (8 * i);
  return static_cast<size_t>(n) & mask;
}

}  // namespace

MessageIdDigest message_id_digest(std::string_view id) {
  const size_t open = id.find('<');
  // A '<' with no '>' after it counts as no brackets, and the text is trimmed instead.
  const size_t close = open == std::string_view::npos ? open : id.find('>', open);
  if (close != std::string_view::npos) {
    // Anything after '>', such as " (a comment)", is ignored.
    id = id.substr(open + 1, close - open - 1);
  } else {
    while (!id.empty() && is_blank(id.front())) id.remove_prefix(1);
    while (!id.empty() && is_blank(id.back())) id.remove_suffix(1);
  }
  MessageIdDigest d;
  if (own_digest(id, d)) return d;
  Sha256 h;
  h.update(id);
  const Sha256Digest full = h.finish();
  std::copy_n(full.begin(), d.size(), d.begin());
  return d;
}

bool MessageIdSet::insert(const MessageIdDigest& d) {
  if (d == MessageIdDigest{}) {
    if (zero_held_) return false;
    zero_held_ = true;
    ++count_;
    return true;
  }
  // count_ includes the held zero digest. On the first insert, slots_ is empty and (0+1)*4 > 0
  // creates 1024 slots. With 1024 slots, the insert that would make 769 entries grows the table,
  // since 769*4 = 3076 > 3072.
  if ((count_ + 1) * 4 > slots_.size() * 3) grow();
  const size_t mask = slots_.size() - 1;
  for (size_t i = slot_of(d, mask);; i = (i + 1) & mask) {
    if (slots_[i] == d) return false;
    if (slots_[i] == MessageIdDigest{}) {
      slots_[i] = d;
      ++count_;
      return true;
    }
  }
}

void MessageIdSet::grow() {
  std::vector<MessageIdDigest> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, MessageIdDigest{});
  const size_t mask = slots_.size() - 1;
  for (const MessageIdDigest& d : old) {
    if (d == MessageIdDigest{}) continue;
    size_t i = slot_of(d, mask);
    while (slots_[i] != MessageIdDigest{}) i = (i + 1) & mask;
    slots_[i] = d;
  }
}

}  // namespace pkt
