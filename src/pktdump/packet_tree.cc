/*
 * Reads every message of one packet once, records its number, date, hash and conversation, and
 * adds its note to a ReplyTree. The tree is resolved only after all the messages are in. The
 * records are then grouped by conversation and ordered inside each group. The groups are sorted by
 * their lowest message number, and each one is laid out by reply_order from the parents that the
 * tree found.
 */
#include "pktdump/packet_tree.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "feed/messages_ahead.h"
#include "feed/reply_order.h"
#include "feed/reply_tree.h"
#include "platform/process.h"

namespace pkt {

namespace {

// One record per message kept for the sort, because the messages are not held.
struct Read {
  int64_t number;
  uint32_t date;
  std::array<char, 32> hash;
  std::array<char, 32> conversation;
};

}  // namespace

Result packet_tree(const std::string& arg, PairChoice choice, std::vector<TreePlace>& out) {
  Packet packet;
  if (Result r = open_packet(arg, choice, packet); r.cannot_run()) return r;
  // The problems are the command's to report, as it reads the messages
  // again.
  const ProblemSink quiet = {[](void*, const Problem&) {}, nullptr};
  MessagesAhead messages(
      packet, [](const void*, const PacketMessage&) { return true; }, nullptr, true);
  ReplyTree tree;
  std::vector<Read> reads;
  for (;;) {
    const PacketMessage* m = nullptr;
    bool got = false;
    if (Result r = messages.next(m, got, quiet); r.cannot_run()) return r;
    if (!got) break;
    ReplyTree::Note n = ReplyTree::note(m->fields);
    reads.push_back({m->number, n.message.date, n.message.hash, n.conversation});
    tree.add(std::move(n));
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
  }
  // Resolved after the last add, so a parent can appear anywhere in the packet.
  tree.resolve();

  // Each conversation's messages in the order parents are found in: by
  // date, undated last, then by hash; the conversations by their first
  // message in the packet.
  std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) {
    return a.conversation != b.conversation ? a.conversation < b.conversation
           : a.date != b.date               ? a.date < b.date
           : a.hash != b.hash               ? a.hash < b.hash
                                            : a.number < b.number;
  });
  struct Run {
    size_t begin, end;
    int64_t first;
  };
  std::vector<Run> runs;
  // Each run is a maximal span of one conversation, and first is its lowest packet number.
  for (size_t begin = 0; begin < reads.size();) {
    Run run{begin, begin, reads[begin].number};
    while (run.end < reads.size() && reads[run.end].conversation == reads[begin].conversation) {
      run.first = std::min(run.first, reads[run.end].number);
      ++run.end;
    }
    runs.push_back(run);
    begin = run.end;
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });

  out.clear();
  out.reserve(reads.size());
  std::vector<std::string> hashes, parents;
  ReplyLinks links;
  for (const Run& run : runs) {
    hashes.clear();
    parents.clear();
    for (size_t i = run.begin; i < run.end; ++i) {
      hashes.emplace_back(reads[i].hash.data(), reads[i].hash.size());
      std::string parent;
      // "<HASH@...>", empty for none; none at all past the tree's bounds.
      if (tree.links(hashes.back(), links) && links.in_reply_to.size() > 33) {
        parent = links.in_reply_to.substr(1, 32);
      }
      parents.push_back(std::move(parent));
    }
    // p.index counts from the run's start, so it is offset by run.begin.
    for (const ReplyPlace& p : reply_order(hashes, parents)) {
      out.push_back({reads[run.begin + p.index].number, p.depth});
    }
  }
  return {};
}

}  // namespace pkt
