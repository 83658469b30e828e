// What pktdump stats counts, message by message, from packets or from a
// database: messages, bytes of text and the date range overall and per
// conference; messages and bytes per year (or month); messages per author
// and per conversation (conversation.h). Conferences and authors are
// grouped by the one fold of names (name_fold.h). The tallies are all that is kept:
// memory grows with the conferences, years, authors and conversations
// seen, never with a message's text or the messages themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pkt {

// One message as stats sees it. Texts are stored code page 437 bytes.
struct StatsMessage {
  std::string_view conference;
  std::string_view from;  // INFO[1]
  std::string_view subject;
  // The message's own hash (message_id.h): the conversation of a message
  // whose subject normalises to nothing.
  std::string_view message_hash;
  // "YYYY-MM-DD HH:MM:SS", empty when the message has no real date.
  std::string_view date;
  int64_t bytes = 0;  // of its text, one a character
};

struct StatsCount {
  int64_t messages = 0;
  int64_t bytes = 0;
  std::string first, last;  // the earliest and latest real dates, or empty

  void add(const StatsMessage& m);
};

// A name as people spelt it in messages that name the same thing
// (name_fold.h): each spelling, blanks trimmed, with its count.
struct StatsSpellings {
  std::map<std::string, int64_t> counts;

  void add(std::string_view name);
  // The spelling most messages use; of equal counts, the first in bytes.
  std::string_view shown() const;
};

struct StatsConference {
  StatsSpellings name;
  StatsCount count;
};

struct StatsAuthor {
  StatsSpellings name;
  int64_t messages = 0;
};

struct StatsConversation {
  std::string conference;  // folded: the key of its conference
  std::string subject;  // the first seen with no reply prefix, else the first seen
  StatsCount count;
};

// A name and its count, for the rankings.
struct StatsRanked {
  std::string_view name;
  int64_t messages;
};

struct StatsTally {
  explicit StatsTally(bool monthly) : monthly(monthly) {}

  bool monthly;      // periods are months ("1994-03") rather than years ("1994")
  StatsCount total;
  int64_t undated = 0;
  // Conferences and authors by their folded names, so that "GENERAL" and
  // " General " are one conference, counted once and shown once.
  std::map<std::string, StatsConference> conferences;
  std::map<std::string, StatsCount> periods;  // "" holds the undated messages
  std::unordered_map<std::string, StatsAuthor> authors;
  std::unordered_map<std::string, StatsConversation> conversations;  // by hash

  void add(const StatsMessage& m);

  // The name shown for the conference whose folded name is `folded`.
  std::string_view conference_name(const std::string& folded) const;
  // The `n` authors with the most messages, most first; equal counts by
  // the name shown.
  std::vector<StatsRanked> top_authors(size_t n) const;
  // The `n` conversations with the most messages, most first; equal counts
  // by folded conference, then subject, then hash. Each with its hash.
  std::vector<std::pair<std::string_view, const StatsConversation*>> top_conversations(
      size_t n) const;
};

}  // namespace pkt
