// The reply trees of the messages of one export, for In-Reply-To: and
// References:. The export notes every message it will write first, then
// resolves the trees, then asks for each message's links as it writes it:
// a parent is found among all the messages of the export (reply_parent.h),
// whatever order the packets and their messages come in, and nothing is
// kept between exports.
//
// Memory: while noting, a message takes its hashes, date and names (160
// bytes) and its fingerprint's hashes, at most kPrintBytes for all
// messages together; a message noted past that budget is matched by
// its names alone. At most kTreeMessages are noted; the links of the
// messages past them are those of a tree that was never found (links()
// says false). Once resolved, a message takes 84 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "feed/archive_message.h"
#include "feed/reply_parent.h"

namespace pkt {

struct ReplyLinks {
  // The parent's Message-ID; empty for the first message of a
  // conversation, which answers none of the export's messages.
  std::string in_reply_to;
  // The conversation's id (conversation.h), then the ids of the message's
  // ancestors from its conversation's first message to its parent, the
  // first and the kChainKept - 1 nearest where there are more; each after
  // a folding line end and a blank but the first.
  std::string references;
};

class ReplyTree {
  using Hash = std::array<char, 32>;

 public:
  // What the tree notes of a message: worked out alone, on any thread, and
  // added in the export's order.
  struct Note {
    Hash conversation;
    ReplyMessage message;
    // Bytes it holds besides itself.
    size_t print_bytes() const {
      return message.print.own.size() * sizeof(message.print.own[0]) +
             message.print.quoted.size() * sizeof(message.print.quoted[0]);
    }
  };
  // The note of a message, named by its hash (message_id.h; m.hash where
  // given).
  static Note note(const ArchiveMessage& m);
  // Notes a message.
  void add(const ArchiveMessage& m) { add(note(m)); }
  void add(Note n);
  // Finds every noted message's parent, on up to `threads` threads; the
  // fingerprints go.
  void resolve(size_t threads = 1);
  // The links of the message of HASH; false when it was not noted.
  bool links(std::string_view hash, ReplyLinks& out) const;

  static constexpr size_t kPrintBytes = size_t{32} << 20;
  static constexpr size_t kTreeMessages = size_t{1} << 19;
  static constexpr size_t kChainKept = 8;

 private:
  struct Node {
    Hash hash;
    Hash conversation;
    int32_t parent;  // in nodes_, -1 for none
    int32_t first;   // the conversation's first message, in nodes_
  };

  // A deque: grown a block at a time, never copied whole as it grows.
  std::deque<Note> noted_;
  size_t print_bytes_ = 0;
  std::vector<Node> nodes_;        // by conversation, then hash
  std::vector<int32_t> by_hash_;  // places in nodes_, by hash
  std::vector<uint64_t> prefixes_;  // the first bytes of those hashes, in that order
};

}  // namespace pkt
