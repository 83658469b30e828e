// A packet of known messages for the tests of threads, search and selective
// export: conferences (one in two letter cases, one with a dot, one outside
// ASCII), dates across three years and one that is no date, replies by
// subject and by status, a private message, and words with punctuation.
// Every author is another, so a message is known by its author alone.
#pragma once

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dump_fixtures.h"

namespace pkt::test {

struct KnownMessage {
  const char* from;
  const char* to;
  const char* subject;
  const char* conference;
  const char* date;  // the old date text
  uint8_t status;
  const char* text;
};

// Message N is kKnown[N - 1]. Six conversations: GENERAL "c++ templates"
// (1, 2, 3), FARMING "harvest report" (4, 10), FARMING "private word" (5),
// HAM.NET "ruler" (6, 7), ÄÖÜ TALK "café" (8), and message 9 alone (no
// subject). Replies: 2, 3 and 7 (a reply prefix) and 10 (THRDELEM alone).
inline const KnownMessage kKnown[] = {
    {"Alice Archer", "All", "C++ templates", "GENERAL", "03-14-94 09:00:00", 0,
     "I don't like C++ templates.\x01Mail me at x@y.invalid about version 3.5.\x01"},
    {"Bob Baker", "Alice Archer", "Re: C++ templates", "GENERAL", "03-15-94 10:00:00", THRDELEM,
     "Templates are fine; the ruler of the archive agrees.\x01"},
    {"Carol Clark", "Bob Baker", "RE: c++  TEMPLATES", "GENERAL", "06-30-94 23:00:00", 0,
     "Re: what Bob said. Zeppelin.\x01"},
    {"Nandu Nair", "All", "Harvest report", "FARMING", "07-01-94 08:00:00", 0,
     "The harvest was good. Rain, rain.\x01"},
    {"Alan Ames", "Nandu Nair", "Private word", "FARMING", "01-05-95 12:00:00", PRIVATE,
     "A private note about the harvest.\x01"},
    {"Dave Dunn", "All", "Ruler", "HAM.NET", "12-31-93 23:59:58", THRDSTRT | THRDELEM,
     "Rulers of the air waves: a-b testing.\x01"},
    {"Eve Evans", "All", "Re: Ruler", "HAM.NET", "02-02-94 02:02:02", THRDELEM,
     "Don't forget the ruler.\x01"},
    {"Zo\x89 Zorn", "All", "Caf\x82", "\x8E\x99\x9A TALK", "05-05-96 05:05:04", 0,
     "Gr\x81\xE1" "e aus K\x94ln.\x01"},
    {"Frank Fox", "All", "", "GENERAL", "00-00-00 00:00:00", 0, "Nothing to say.\x01"},
    {"Gina Gray", "All", "harvest REPORT", "farming", "08-01-94 08:00:00", THRDELEM,
     "More of the harvest.\x01"},
};
constexpr size_t kConversations = 6;

// Writes the old packet OLD of the known messages in `dir` and converts it
// into NEW.
inline void write_known_packet(const TempDir& dir) {
  std::vector<OldMessage> messages;
  for (const KnownMessage& k : kKnown) {
    OldMessage m = message(k.from, k.to, k.subject, {k.text});
    m.rec.CONFERENCE.assign(k.conference);
    m.rec.DATE.assign(k.date);
    m.rec.STATUS = k.status;
    messages.push_back(m);
  }
  convert_into_new(dir, messages);
}

// The number of the message by this author (as UTF-8 shows it, or as
// stored), 0 for none.
inline int known_number(std::string_view from) {
  for (size_t i = 0; i < std::size(kKnown); ++i) {
    if (from == kKnown[i].from) return static_cast<int>(i + 1);
  }
  if (from == "Zo\xC3\xAB Zorn") return 8;
  return 0;
}

// The message numbers of lines of list (or of search, after the packet in
// quotes): the number each line begins with. Other lines are left out.
inline std::set<int> listed_numbers(const std::string& out) {
  std::set<int> numbers;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("\"")) line = line.substr(line.find("\"  ", 1) + 3);
    const size_t digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || !line.substr(digits).starts_with("  ")) {
      continue;
    }
    numbers.insert(std::stoi(line));
  }
  return numbers;
}

}  // namespace pkt::test
