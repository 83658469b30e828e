/*
 * Builds the table from terms to messages. add hashes a key and probes linearly from hash & mask
 * in a power-of-two slot array. It either appends a new Entry, whose key bytes go at the end of
 * keys_, or adds the message to the Entry it finds. Slots keep the full hash and entry index + 1,
 * so grow rehashes without reading keys, and entries_ keeps arrival order for key() and ids().
 */
#include "site/search_terms.h"

#include <functional>

namespace pkt {

void SearchTerms::add(std::string_view key, uint32_t doc) {
  // The first add finds no slots and grows to 1024. After that, the table doubles before it would
  // pass half full (the 513th entry into 1024 slots), so every probe meets an empty slot.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = std::hash<std::string_view>()(key);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.entry == 0) {
      slot.hash = hash;
      slot.entry = static_cast<uint32_t>(entries_.size() + 1);
      entries_.push_back({static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key.size()),
                          doc, doc, {}});
      keys_.append(key);
      // Two slots per term, matching the load of at most one half.
      bytes_ += key.size() + sizeof(Entry) + 2 * sizeof(Slot);
      return;
    }
    if (slot.hash != hash) continue;
    Entry& e = entries_[slot.entry - 1];
    if (std::string_view(keys_).substr(e.key_at, e.key_size) != key) continue;
    // Messages come in rising order, so comparing with `last` alone drops a repeat within one
    // message.
    if (e.last == doc) return;
    e.more.push_back(doc);
    e.last = doc;
    bytes_ += sizeof(uint32_t);
    return;
  }
}

void SearchTerms::ids(size_t i, std::vector<uint32_t>& out) const {
  const Entry& e = entries_[i];
  out.push_back(e.first);
  out.insert(out.end(), e.more.begin(), e.more.end());
}

void SearchTerms::grow() {
  std::vector<Slot> old = std::move(slots_);
  // Sizes stay powers of two, so `& mask` wraps the probe.
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot());
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    size_t at = s.hash & mask;
    while (slots_[at].entry != 0) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

void SearchTerms::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  entries_.clear();
  entries_.shrink_to_fit();
  keys_.clear();
  keys_.shrink_to_fit();
  bytes_ = 0;
}

}  // namespace pkt
