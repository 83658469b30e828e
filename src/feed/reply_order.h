// The order a conversation is shown in as a tree (a website's page, list
// and show --tree): each reply under the message it answers, depth-first,
// the replies to a message by date; a message whose parent
// is not among them (the first, or one whose parent the index does not
// hold) begins a tree of its own, the trees by date. A conversation whose
// replies all answer its first message shows in date order, as it did
// before replies were placed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pkt {

struct ReplyPlace {
  size_t index;    // in the messages given
  int depth;       // 0 for the first of a tree
  int64_t parent;  // its index, -1 for none
};

// HASHES of the messages in date order, and the hash of each one's
// parent (empty for none).
std::vector<ReplyPlace> reply_order(std::span<const std::string> hashes,
                                    std::span<const std::string> parents);

}  // namespace pkt
