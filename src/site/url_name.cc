/*
 * Turns a folded name into a URL-ready name, letters first and a hash suffix after.
 */
#include "site/url_name.h"

#include "feed/sha256.h"

namespace pkt {

std::string url_name(std::string_view folded, std::string_view none) {
  std::string name;
  for (char c : folded) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Capitals and other bytes are dropped, not replaced, so only the first 24 lowercase letters
    // or digits survive.
    if (word && name.size() < 24) name += c;
  }
  if (name.empty()) name = none;
  Sha256 h;
  h.update(folded);
  return name + "-" + hex_digest(h.finish(), 4);
}

}  // namespace pkt
