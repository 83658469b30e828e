#include "stats/stats_tally.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

#include "feed/conversation.h"

namespace pkt {

void StatsCount::add(const StatsMessage& m) {
  ++messages;
  bytes += m.bytes;
  if (m.date.empty()) return;
  if (first.empty() || m.date < first) first = m.date;
  if (last.empty() || m.date > last) last = m.date;
}

void StatsTally::add(const StatsMessage& m) {
  total.add(m);
  if (m.date.empty()) ++undated;
  conferences[std::string(m.conference)].add(m);
  periods[std::string(m.date.substr(0, m.date.empty() ? 0 : monthly ? 7 : 4))].add(m);
  ++authors[std::string(m.from)];
  StatsConversation& c =
      conversations[conversation_hash(m.conference, m.subject, m.message_hash)];
  if (c.count.messages == 0 || (has_reply_prefix(c.subject) && !has_reply_prefix(m.subject))) {
    c.conference = m.conference;
    c.subject = m.subject;
  }
  c.count.add(m);
}

std::vector<StatsRanked> StatsTally::top_authors(size_t n) const {
  std::vector<StatsRanked> all;
  all.reserve(authors.size());
  for (const auto& [name, messages] : authors) all.push_back({name, messages});
  const auto before = [](const StatsRanked& a, const StatsRanked& b) {
    return std::tie(b.messages, a.name) < std::tie(a.messages, b.name);
  };
  const size_t k = std::min(n, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end(), before);
  all.resize(k);
  return all;
}

std::vector<std::pair<std::string_view, const StatsConversation*>>
StatsTally::top_conversations(size_t n) const {
  std::vector<std::pair<std::string_view, const StatsConversation*>> all;
  all.reserve(conversations.size());
  for (const auto& [hash, c] : conversations) all.emplace_back(hash, &c);
  const auto before = [](const auto& a, const auto& b) {
    const StatsConversation& x = *a.second;
    const StatsConversation& y = *b.second;
    return std::tie(y.count.messages, x.conference, x.subject, a.first) <
           std::tie(x.count.messages, y.conference, y.subject, b.first);
  };
  const size_t k = std::min(n, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end(), before);
  all.resize(k);
  return all;
}

}  // namespace pkt
