/*
 * Packs each hash's 32 lower-case hexadecimal digits into 16 bytes, kept per packet in increasing
 * message number. A Reader walks forward through one packet's list to find a number and unpacks
 * the bytes back to digits.
 */
#include "feed/kept_hashes.h"

namespace pkt {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void KeptHashes::keep(size_t k, int64_t number, std::string_view hash) {
  Kept kept{static_cast<uint32_t>(number), {}};
  // A hash of the wrong length, or a number outside 1 to UINT32_MAX, is dropped, and find later
  // reports that message as not kept.
  if (hash.size() != 2 * kept.hash.size() || number <= 0 || number > int64_t{UINT32_MAX}) return;
  for (size_t i = 0; i < kept.hash.size(); ++i) {
    const int high = hex_value(hash[2 * i]);
    const int low = hex_value(hash[2 * i + 1]);
    if (high < 0 || low < 0) return;
    kept.hash[i] = static_cast<uint8_t>(high << 4 | low);
  }
  // count_ is shared by the threads of all packets. Every call that gets this far counts, and once
  // kKeptMessages have been counted, later hashes are dropped.
  if (count_.fetch_add(1, std::memory_order_relaxed) >= kKeptMessages) return;
  packets_[k].push_back(kept);
}

bool KeptHashes::Reader::find(int64_t number, std::string& hash) {
  while (at_ < kept_.size() && int64_t{kept_[at_].number} < number) ++at_;
  if (at_ == kept_.size() || int64_t{kept_[at_].number} != number) return false;
  hash.clear();
  for (const uint8_t b : kept_[at_].hash) {
    hash += kHexDigits[b >> 4];
    hash += kHexDigits[b & 15];
  }
  return true;
}

}  // namespace pkt
