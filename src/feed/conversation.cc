#include "feed/conversation.h"

#include <cstdint>

#include "feed/sha256.h"
#include "read/name_fold.h"

namespace pkt {

namespace {

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && is_fold_blank(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

size_t skip_digits(std::string_view s, size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

// The position after one reply prefix that begins at I (blanks before it
// included), or I itself when none begins there: "re", then "^N", "[N]" or
// "(N)", then blanks, then ":".
size_t after_reply_prefix(std::string_view s, size_t i) {
  size_t p = skip_blanks(s, i);
  if (p + 2 > s.size() || fold_letter(static_cast<unsigned char>(s[p])) != 'r' ||
      fold_letter(static_cast<unsigned char>(s[p + 1])) != 'e')
    return i;
  p += 2;
  if (p < s.size() && s[p] == '^') {
    const size_t end = skip_digits(s, p + 1);
    if (end == p + 1) return i;
    p = end;
  } else if (p < s.size() && (s[p] == '[' || s[p] == '(')) {
    const char close = s[p] == '[' ? ']' : ')';
    const size_t end = skip_digits(s, p + 1);
    if (end == p + 1 || end >= s.size() || s[end] != close) return i;
    p = end + 1;
  }
  p = skip_blanks(s, p);
  if (p >= s.size() || s[p] != ':') return i;
  return p + 1;
}

void put_text(Sha256& h, std::string_view text) {
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(uint64_t{text.size()} >> (8 * i));
  h.update(std::span(length, 8));
  h.update(text);
}

}  // namespace

bool has_reply_prefix(std::string_view subject) {
  return after_reply_prefix(subject, 0) != 0;
}

std::string normalised_subject(std::string_view subject) {
  size_t i = 0;
  for (size_t next; (next = after_reply_prefix(subject, i)) != i;) i = next;
  return fold_name(subject.substr(i));
}

std::string conversation_hash(std::string_view conference, std::string_view subject,
                              std::string_view message_hash) {
  const std::string topic = normalised_subject(subject);
  if (topic.empty()) return std::string(message_hash);
  Sha256 h;
  // A name for what is hashed, so that a later change of the parts gives
  // other ids rather than colliding with these.
  put_text(h, "pktconv conversation 1");
  put_text(h, fold_name(conference));
  put_text(h, topic);
  return hex_digest(h.finish(), 16);
}

std::string conversation_id(std::string_view conversation_hash) {
  std::string id = "<";
  id += conversation_hash;
  id += ".conversation@pktconv.invalid>";
  return id;
}

}  // namespace pkt
