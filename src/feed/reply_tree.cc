/*
 * Builds every message's reply tree for one export in three steps. add keeps a Note per message,
 * up to a message cap and a byte budget for fingerprints. resolve groups the notes by
 * conversation, drops duplicate hashes, runs reply_parents on each conversation in parallel, and
 * turns the results into nodes holding absolute parent and first-message indices, plus an index
 * sorted by hash with 8-byte prefixes. links then looks a hash up and builds its In-Reply-To and
 * References values. links is meaningful only after resolve.
 */
#include "feed/reply_tree.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "feed/conversation.h"
#include "feed/mail_date.h"
#include "feed/message_id.h"

namespace pkt {

namespace {

// Copies at most 32 characters. A shorter string leaves the rest zero, and a longer one is cut.
std::array<char, 32> hash_array(std::string_view hex) {
  std::array<char, 32> a{};
  std::copy_n(hex.begin(), std::min(hex.size(), a.size()), a.begin());
  return a;
}

std::string_view as_view(const std::array<char, 32>& a) { return {a.data(), a.size()}; }

// The first eight bytes of a hash, ordered as the hash is.
uint64_t prefix_of(const std::array<char, 32>& a) {
  // Bytes go in most significant first, so for hex hashes the integer order matches the arrays'
  // order, which lower_bound in links relies on.
  uint64_t p = 0;
  for (size_t i = 0; i < 8; ++i) p = p << 8 | static_cast<unsigned char>(a[i]);
  return p;
}

}  // namespace

ReplyTree::Note ReplyTree::note(const ArchiveMessage& m) {
  const std::string hash = message_hash(m);
  Note n;
  n.conversation = hash_array(conversation_hash(m.conference, m.subject, hash));
  n.message.hash = hash_array(hash);
  MailDate date;
  // A date that mail_date rejects is stored as kUndated.
  n.message.date = mail_date(m.date, date) ? static_cast<uint32_t>(m.date) : kUndated;
  n.message.print = reply_print(m.from, m.to, m.text);
  return n;
}

void ReplyTree::add(Note n) {
  // Notes past kTreeMessages are dropped, and links later returns false for them.
  if (noted_.size() >= kTreeMessages) return;
  ReplyPrint& p = n.message.print;
  const size_t bytes = n.print_bytes();
  // Past the budget the fingerprint is emptied and its bytes are not counted, so only kept prints
  // use up kPrintBytes.
  if (print_bytes_ + bytes > kPrintBytes) {
    p.own = {};
    p.quoted = {};
  } else {
    print_bytes_ += bytes;
  }
  noted_.push_back(std::move(n));
}

void ReplyTree::resolve(size_t threads) {
  // Sorting by conversation, then hash, puts each conversation in one run and copies of a message
  // next to each other.
  std::sort(noted_.begin(), noted_.end(), [](const Note& a, const Note& b) {
    return a.conversation != b.conversation ? a.conversation < b.conversation
                                            : a.message.hash < b.message.hash;
  });
  // The same message from two packets is one message.
  noted_.erase(std::unique(noted_.begin(), noted_.end(),
                           [](const Note& a, const Note& b) {
                             return a.message.hash == b.message.hash;
                           }),
               noted_.end());
  // The conversations, each a run of noted_, found their parents side by
  // side: each run's parents depend on the run alone.
  std::vector<std::pair<size_t, size_t>> runs;
  for (size_t start = 0; start < noted_.size();) {
    size_t end = start;
    while (end < noted_.size() && noted_[end].conversation == noted_[start].conversation) ++end;
    runs.emplace_back(start, end);
    start = end;
  }
  std::vector<int32_t> parents(noted_.size());
  // Threads take runs from a shared counter until it passes runs.size(). Each run's slots in
  // noted_ and parents are written by one thread only, so no lock is needed.
  std::atomic<size_t> next_run{0};
  const auto find_parents = [&] {
    std::vector<ReplyMessage> run;
    for (size_t r; (r = next_run.fetch_add(1)) < runs.size();) {
      const auto [start, end] = runs[r];
      run.clear();
      // Messages are moved out for reply_parents. Only their hashes are written back, because
      // nodes need nothing else of them.
      for (size_t k = start; k < end; ++k) run.push_back(std::move(noted_[k].message));
      const std::vector<int32_t> found = reply_parents(run);
      for (size_t k = 0; k < run.size(); ++k) {
        noted_[start + k].message.hash = run[k].hash;
        parents[start + k] = found[k];
      }
    }
  };
  std::vector<std::thread> helpers;
  // A helper starts only while there are more runs than threads so far. If a thread cannot be
  // created, fewer helpers start, and the calling thread always works too.
  for (size_t i = 1; i < threads && runs.size() > i; ++i) {
    try {
      helpers.emplace_back(find_parents);
    } catch (const std::system_error&) {
      break;
    }
  }
  find_parents();
  for (std::thread& t : helpers) t.join();
  nodes_.reserve(noted_.size());
  for (const std::pair<size_t, size_t>& run : runs) {
    const size_t start = run.first, end = run.second;
    const auto place = [&](int32_t k) { return static_cast<int32_t>(start) + k; };
    // `first` is the run's first message whose parent is -1, made absolute like the parents.
    const int32_t first = place(static_cast<int32_t>(
        std::find(parents.begin() + static_cast<ptrdiff_t>(start),
                  parents.begin() + static_cast<ptrdiff_t>(end), -1) -
        (parents.begin() + static_cast<ptrdiff_t>(start))));
    for (size_t k = start; k < end; ++k) {
      nodes_.push_back({noted_[k].message.hash, noted_[start].conversation,
                        parents[k] < 0 ? -1 : place(parents[k]), first});
    }
  }
  // The notes and their fingerprints are released once the nodes exist.
  noted_ = {};
  by_hash_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) by_hash_[i] = static_cast<int32_t>(i);
  std::sort(by_hash_.begin(), by_hash_.end(),
            [&](int32_t a, int32_t b) { return nodes_[size_t(a)].hash < nodes_[size_t(b)].hash; });
  prefixes_.resize(by_hash_.size());
  for (size_t i = 0; i < by_hash_.size(); ++i) prefixes_[i] = prefix_of(nodes_[size_t(by_hash_[i])].hash);
}

bool ReplyTree::links(std::string_view hash, ReplyLinks& out) const {
  const Hash key = hash_array(hash);
  // The prefixes first, side by side in memory; the whole hash among the
  // few that share one.
  const uint64_t prefix = prefix_of(key);
  // lower_bound on the prefixes, then a linear step through the few nodes sharing that prefix
  // until the full hash is not smaller.
  size_t i = static_cast<size_t>(std::lower_bound(prefixes_.begin(), prefixes_.end(), prefix) -
                                 prefixes_.begin());
  while (i < prefixes_.size() && prefixes_[i] == prefix && nodes_[size_t(by_hash_[i])].hash < key) {
    ++i;
  }
  // Not found: the hash was never noted, was past the cap, or resolve has not run.
  if (i == prefixes_.size() || nodes_[size_t(by_hash_[i])].hash != key) return false;
  const Node& node = nodes_[size_t(by_hash_[i])];
  // The ancestors, nearest first: the kChainKept - 1 nearest, then the
  // conversation's first message.
  std::vector<int32_t> chain;
  // With kChainKept 8, at most 7 nearest ancestors are collected. The loop's first pass always
  // pushes the parent, so chain is non-empty below.
  for (int32_t up = node.parent; up >= 0 && chain.size() + 1 < kChainKept;
       up = nodes_[size_t(up)].parent) {
    chain.push_back(up);
  }
  // The conversation's first message is appended unless the walk already ended on it.
  if (node.parent >= 0 && chain.back() != node.first) chain.push_back(node.first);
  out.in_reply_to = node.parent < 0 ? std::string()
                                    : message_id_of_hash(as_view(nodes_[size_t(node.parent)].hash));
  out.references = conversation_id(as_view(node.conversation));
  // Walked backwards, so References runs from the oldest ancestor to the parent.
  for (size_t k = chain.size(); k-- > 0;) {
    out.references += "\n ";
    out.references += message_id_of_hash(as_view(nodes_[size_t(chain[k])].hash));
  }
  return true;
}

}  // namespace pkt
