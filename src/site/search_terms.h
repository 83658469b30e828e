// Terms of the website's search and the messages holding them, as an
// export gathers them before they go to their files: a table of open
// addressing over one buffer of keys, so that a term met again costs a
// probe or two and no allocation, and a term met once (most pairs of
// words are) holds its message in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

class SearchTerms {
 public:
  // Adds message `doc` to the term's; messages come in rising order, and
  // one that holds a term twice counts once.
  void add(std::string_view key, uint32_t doc);

  // The terms in the order they came, their messages in rising order.
  size_t size() const { return entries_.size(); }
  std::string_view key(size_t i) const {
    return std::string_view(keys_).substr(entries_[i].key_at, entries_[i].key_size);
  }
  void ids(size_t i, std::vector<uint32_t>& out) const;

  // What the table weighs, near enough to bound it by.
  size_t bytes() const { return bytes_; }
  void clear();

 private:
  struct Entry {
    uint32_t key_at;
    uint32_t key_size;
    uint32_t first;
    uint32_t last;
    std::vector<uint32_t> more;  // after the first
  };
  struct Slot {
    uint64_t hash = 0;
    uint32_t entry = 0;  // its index + 1; 0 for an empty slot
  };

  void grow();

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::string keys_;
  size_t bytes_ = 0;
};

}  // namespace pkt
