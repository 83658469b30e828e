/*
 * Accumulates messages into the counts stats reports: a grand total, and per conference, period,
 * author and conversation. Conferences and authors are keyed by folded name and keep every trimmed
 * spelling seen, so the most common can be shown. Conversations are keyed by conversation_hash and
 * take their conference and subject from their first message, or later from one without a reply
 * prefix. top_conversations returns views and pointers into the tally, which must outlive them.
 */
#include "stats/stats_tally.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

#include "feed/conversation.h"
#include "read/name_fold.h"

namespace pkt {

void StatsCount::add(const StatsMessage& m) {
  ++messages;
  bytes += m.bytes;
  if (m.date.empty()) return;
  // Dates compare as text, so first and last are the least and greatest strings seen; empty dates
  // never take part.
  if (first.empty() || m.date < first) first = m.date;
  if (last.empty() || m.date > last) last = m.date;
}

void StatsSpellings::add(std::string_view name) {
  const auto blank = [](char c) { return is_fold_blank(static_cast<unsigned char>(c)); };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  ++counts[std::string(name)];
}

std::string_view StatsSpellings::shown() const {
  const std::pair<const std::string, int64_t>* most = nullptr;
  for (const auto& spelling : counts) {
    // With strict >, a tied spelling that the map yields first stays the one shown.
    if (!most || spelling.second > most->second) most = &spelling;
  }
  // An empty view when nothing was ever added.
  return most ? std::string_view(most->first) : std::string_view();
}

void StatsTally::add(const StatsMessage& m) {
  total.add(m);
  if (m.date.empty()) ++undated;
  std::string conference = fold_name(m.conference);
  StatsConference& in = conferences[conference];
  in.name.add(m.conference);
  in.count.add(m);
  // The key is the date's first 4 or 7 characters: "1994-03-14 09:26:52" gives "1994" or
  // "1994-03"; undated messages share the empty key.
  periods[std::string(m.date.substr(0, m.date.empty() ? 0 : monthly ? 7 : 4))].add(m);
  StatsAuthor& by = authors[fold_name(m.from)];
  by.name.add(m.from);
  ++by.messages;
  StatsConversation& c =
      conversations[conversation_hash(m.conference, m.subject, m.message_hash)];
  // A conversation first met through a reply takes its subject and conference from its first
  // message without a reply prefix, so "Re: Modems" yields to "Modems".
  if (c.count.messages == 0 || (has_reply_prefix(c.subject) && !has_reply_prefix(m.subject))) {
    c.conference = std::move(conference);
    c.subject = m.subject;
  }
  c.count.add(m);
}

std::string_view StatsTally::conference_name(const std::string& folded) const {
  const auto it = conferences.find(folded);
  return it == conferences.end() ? std::string_view() : it->second.name.shown();
}

std::vector<StatsRanked> StatsTally::top_authors(size_t n) const {
  std::vector<StatsRanked> all;
  all.reserve(authors.size());
  for (const auto& [folded, a] : authors) all.push_back({a.name.shown(), a.messages});
  const auto before = [](const StatsRanked& a, const StatsRanked& b) {
    // Most messages first; equal counts are ordered by name, ascending.
    return std::tie(b.messages, a.name) < std::tie(a.messages, b.name);
  };
  // An n larger than the count simply ranks them all.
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
    // Ties fall to folded conference, then subject, then hash, so equal counts still rank in one
    // fixed order.
    return std::tie(y.count.messages, x.conference, x.subject, a.first) <
           std::tie(x.count.messages, y.conference, y.subject, b.first);
  };
  const size_t k = std::min(n, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end(), before);
  all.resize(k);
  return all;
}

}  // namespace pkt
