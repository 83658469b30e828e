// The messages of one packet in the order of their reply trees, for list
// and show --tree: the conversations (conversation.h) in the order of
// their first messages in the packet, each depth-first from its first
// message, the replies to a message by date (reply_order.h), the parents
// found among the packet's messages alone (reply_tree.h), as an export of
// that one packet finds them.
//
// Memory: the reply tree's, and 80 bytes a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

struct TreePlace {
  int64_t number;  // in the packet, from 1
  int depth;       // 0 for a conversation's first message
};

Result packet_tree(const std::string& arg, PairChoice choice, std::vector<TreePlace>& out);

}  // namespace pkt
