// make_reply_archive [--conversations N] [--seed S] BASE
// make_reply_archive --weeks N [--per-week M] [--conferences C] [--seed S] BASE
//
// Writes an archive of conversations whose replies answer known parents,
// to measure how often the export finds the right one (bench/reply_share.py
// scores an export against the truth written here). Each conversation
// (default 200) lives two to six weeks in one conference under one subject
// and holds 3 to 24 messages by 2 to 6 people. Each reply answers one
// earlier message, most often a recent one, and shows it as people did:
//   - its lines quoted under the author's initials (" JV> "), re-wrapped
//     to another width, or under "> ", perhaps after "Jan de Vries wrote:"
//     or "In a message to All, Jan said:";
//   - a quote of the parent, with what the parent quoted one level deeper;
//   - the parent quoted at length and another message a line;
//   - nothing quoted, addressed to the parent's author (or to All, when
//     the parent is the conversation's first message).
// Replies are addressed to the parent's author most of the time, to All
// otherwise. Texts are drawn from a vocabulary whose common words recur
// as in real text, and every author signs alike, so own lines share runs of
// words with other messages. A few people share a first name.
//
// The messages go, by date, into old packets BASE01, BASE02, ... (.PTO and
// .DTO), each as full as WHERE allows; BASE.parents holds a line for each
// message: its date and its parent's ("-" for a first message), both as
// YYYY-MM-DDTHH:MM:SS, every date in the archive different. The same seed
// gives the same bytes. A summary goes to standard output as key=value.
//
// With --weeks the archive is kept as a board keeps one: N weeks from
// 1994-01-01, one packet a week (BASE01 holds the first week's messages),
// about M messages a week (default 3,000) in C conferences (default 8, at
// most 30). Conversations begin all through the weeks and in the weeks
// before the first, so the first week already holds replies to messages the
// archive never had (their parent is "-" in BASE.parents); what comes after
// the last week is left out.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/old_packet.h"

namespace {

constexpr uint32_t kAddressable = 65536;  // WHERE is a word
constexpr size_t kMaxText = 126;          // characters of a line record before its mark

// Uniform integers from std::mt19937 by rejection, the same on every
// standard library.
class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  uint32_t below(uint32_t n) {
    const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
    uint32_t v;
    do v = static_cast<uint32_t>(gen_()); while (v >= limit);
    return v % n;
  }
  uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
  bool chance(uint32_t num, uint32_t den) { return below(den) < num; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<uint32_t>(v.size()))];
  }

 private:
  std::mt19937 gen_;
};

const std::vector<std::string> kFirstNames = {
    "Jan", "Piet", "Kees", "Marieke", "Anneke", "Willem", "Hendrik", "Joost", "Sanne",
    "Bart", "Erik", "Ingrid", "Ruud", "Femke", "Wouter", "Els", "Dirk", "Karin", "Mary",
    "Robert", "Linda", "Thomas", "Nancy", "Theo"};
const std::vector<std::string> kLastNames = {
    "de Vries", "Jansen", "van den Berg", "Bakker", "Visser", "Smit", "Meijer", "de Boer",
    "Mulder", "de Groot", "Bos", "Vos", "Peters", "Dekker", "Brouwer", "Smith", "Miller"};
const std::vector<std::string> kConferences = {
    "GENERAL", "TECHNIX", "PROGRAM",  "HUMOR",    "SYSOPS",  "FORSALE", "MODEMS",  "GAMES",
    "PASCAL",  "BASIC",   "HARDWARE", "SOFTWARE", "MUSIC",   "MOVIES",  "BOOKS",   "SPORTS",
    "TRAVEL",  "COOKING", "POLITICS", "SCIENCE",  "AMIGA",   "ATARI",   "LINUX",   "OS2",
    "WINDOWS", "DOS",     "NETWORK",  "HAMRADIO", "CARS",    "CHAT"};
// The vocabulary: common words first, drawn far more often than the rest.
const std::vector<std::string> kWords = {
    "the", "a", "to", "of", "and", "is", "it", "in", "that", "i", "you", "for", "on", "with",
    "but", "not", "have", "this", "was", "my", "be", "at", "or", "if", "so", "do", "can",
    "what", "just", "one", "all", "there", "modem", "board", "node", "disk", "drive", "mail",
    "echo", "sysop", "message", "packet", "baud", "line", "phone", "bill", "night", "week",
    "file", "upload", "download", "door", "game", "menu", "screen", "colour", "printer",
    "driver", "memory", "config", "batch", "editor", "program", "pascal", "basic", "compiler",
    "error", "crash", "reboot", "floppy", "tape", "tower", "keyboard", "mouse", "monitor",
    "cable", "port", "serial", "interrupt", "card", "sound", "video", "ansi", "archive",
    "zip", "arj", "protocol", "zmodem", "transfer", "callers", "ratio", "points", "hub",
    "route", "netmail", "tosser", "scanner", "fidonet", "polder", "meeting", "beer",
    "pizza", "saturday", "sunday", "morning", "evening", "price", "swap", "meet", "sale",
    "cheap", "expensive", "broken", "works", "fine", "slow", "fast", "better", "worse",
    "never", "always", "sometimes", "again", "still", "really", "quite", "rather", "maybe",
    "think", "know", "remember", "forgot", "tried", "bought", "sold", "lost", "found",
    "fixed", "changed", "installed", "removed", "called", "answered", "wrote", "read",
    "told", "asked", "waited", "hours", "minutes", "days", "years", "months", "old", "new",
    "second", "third", "last", "next", "other", "same", "whole", "half", "nothing",
    "something", "everything", "anyone", "someone", "nobody", "here", "there", "home",
    "work", "school", "friend", "brother", "sister", "neighbour", "shop", "town", "city"};
constexpr size_t kCommon = 30;  // kWords[0, kCommon) are the common words

std::string word(Rng& rng) {
  if (rng.chance(2, 5)) return kWords[rng.below(kCommon)];
  return kWords[kCommon + rng.below(static_cast<uint32_t>(kWords.size() - kCommon))];
}

// A sentence of `words` words, capital first, full stop last.
std::string sentence(Rng& rng, uint32_t words) {
  std::string s;
  for (uint32_t i = 0; i < words; ++i) {
    if (i > 0) s += ' ';
    s += word(rng);
  }
  s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s + ".";
}

// Words laid into lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view w(text.data() + at, end - at);
    if (!line.empty() && line.size() + 1 + w.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string initials(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((i == 0 || name[i - 1] == ' ') && name[i] >= 'A' && name[i] <= 'Z') out += name[i];
  }
  return out;
}

struct Person {
  std::string name;
  std::string signature;
};

struct Message {
  int parent;           // within the conversation, -1 for none
  int64_t parent_date;  // -1 for none, and for a parent before the archive
  const Person* from;
  std::string to;
  std::string subject;
  std::string conference;
  int64_t date;  // seconds since 1994-01-01
  std::vector<std::string> own;     // own lines, as written
  std::vector<std::string> quoted;  // what it quoted at the first level
  std::vector<std::string> lines;   // the whole text
};

// The date as the packet stores it and as the truth file writes it.
void date_texts(int64_t seconds, std::string& stored, std::string& iso) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t days = seconds / 86400;
  const int64_t in_day = seconds % 86400;
  int year = 1994;
  for (;;) {
    const int length = year % 4 == 0 ? 366 : 365;
    if (days < length) break;
    days -= length;
    ++year;
  }
  int month = 0;
  for (;; ++month) {
    const int length = kDays[month] + (month == 1 && year % 4 == 0 ? 1 : 0);
    if (days < length) break;
    days -= length;
  }
  const int h = static_cast<int>(in_day / 3600), m = static_cast<int>(in_day / 60 % 60),
            s = static_cast<int>(in_day % 60);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", month + 1,
                static_cast<int>(days) + 1, year % 100, h, m, s);
  stored = text;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month + 1,
                static_cast<int>(days) + 1, h, m, s);
  iso = text;
}

// Quote marks before each line of `text` re-wrapped to `width`.
void quote_into(std::vector<std::string>& out, const std::vector<std::string>& text,
                const std::string& mark, size_t width) {
  std::string joined;
  for (const std::string& l : text) joined += (joined.empty() ? "" : " ") + l;
  for (const std::string& l : wrap(joined, width)) out.push_back(mark + l);
}

// A run of 1 to `most` consecutive own lines of `m`.
std::vector<std::string> excerpt(Rng& rng, const Message& m, uint32_t most) {
  const uint32_t n = static_cast<uint32_t>(m.own.size());
  const uint32_t take = std::min(n, rng.between(1, most));
  const uint32_t from = rng.below(n - take + 1);
  return {m.own.begin() + from, m.own.begin() + from + take};
}

void write_reply_text(Rng& rng, Message& r, const std::vector<Message>& earlier, int parent) {
  const Message& p = earlier[static_cast<size_t>(parent)];
  const std::string pin = initials(p.from->name);
  const size_t width = rng.between(40, 72);
  // Nested quotes need a parent that quoted, two messages a second one:
  // where there is none, the parent is quoted by initials.
  uint32_t style = rng.below(100);
  if ((style >= 65 && style < 78 && p.quoted.empty()) || (style >= 78 && style < 90 && parent == 0)) {
    style = 0;
  }
  if (style < 38) {  // initials, re-wrapped
    r.quoted = excerpt(rng, p, 4);
    quote_into(r.lines, r.quoted, " " + pin + "> ", width);
  } else if (style < 65) {  // "> ", perhaps introduced
    if (rng.chance(1, 2)) {
      const std::string first = p.from->name.substr(0, p.from->name.find(' '));
      r.lines.push_back(rng.chance(1, 2) ? p.from->name + " wrote:"
                                         : "In a message to " + p.to + ", " + first + " said:");
    }
    r.quoted = excerpt(rng, p, 4);
    quote_into(r.lines, r.quoted, "> ", width);
  } else if (style < 78) {  // nested
    const bool marks = rng.chance(1, 2);
    const std::string deeper = marks ? " " + pin + ">> " : ">> ";
    std::vector<std::string> grand(p.quoted.begin(),
                                   p.quoted.begin() + std::min<size_t>(p.quoted.size(), 3));
    quote_into(r.lines, grand, deeper, width);
    r.quoted = excerpt(rng, p, 2);
    quote_into(r.lines, r.quoted, marks ? " " + pin + "> " : "> ", width);
  } else if (style < 90) {  // two messages: the parent the more
    const Message& other = earlier[rng.below(static_cast<uint32_t>(parent))];
    std::vector<std::string> aside = excerpt(rng, other, 1);
    quote_into(r.lines, aside, " " + initials(other.from->name) + "> ", width);
    r.lines.push_back("");
    r.quoted = excerpt(rng, p, 4);
    if (r.quoted.size() < 2 && p.own.size() >= 2) r.quoted = {p.own[0], p.own[1]};
    quote_into(r.lines, r.quoted, " " + pin + "> ", width);
  } else {  // nothing quoted: said to the parent's author
    r.to = parent == 0 && rng.chance(1, 3) ? "All" : p.from->name;
  }
  if (!r.lines.empty()) r.lines.push_back("");
}

void write_own_text(Rng& rng, Message& m) {
  std::string text;
  const uint32_t sentences = rng.between(2, 6);
  for (uint32_t i = 0; i < sentences; ++i) {
    text += (text.empty() ? "" : " ") + sentence(rng, rng.between(5, 14));
  }
  m.own = wrap(text, rng.between(60, 76));
  for (const std::string& l : m.own) m.lines.push_back(l);
  m.lines.push_back("");
  m.lines.push_back(m.from->signature);
}

struct Options {
  uint32_t conversations = 200;
  uint32_t seed = 1;
  uint32_t weeks = 0;  // 0: packets as full as WHERE allows
  uint32_t per_week = 3000;
  uint32_t conferences = 8;
  std::string base;
};

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const auto number = [&](uint32_t& v) {
      if (i + 1 >= argc) return false;
      const char* s = argv[++i];
      auto [end, ec] = std::from_chars(s, s + std::strlen(s), v);
      return ec == std::errc() && *end == '\0' && v > 0;
    };
    if (a == "--conversations") {
      if (!number(o.conversations)) return false;
    } else if (a == "--seed") {
      if (!number(o.seed)) return false;
    } else if (a == "--weeks") {
      if (!number(o.weeks)) return false;
    } else if (a == "--per-week") {
      if (!number(o.per_week)) return false;
    } else if (a == "--conferences") {
      if (!number(o.conferences) || o.conferences > kConferences.size()) return false;
    } else if (!a.starts_with("-") && o.base.empty()) {
      o.base = a;
    } else {
      return false;
    }
  }
  return !o.base.empty();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, o)) {
    std::cerr << "usage: make_reply_archive [--conversations N] [--seed S] BASE\n"
                 "       make_reply_archive --weeks N [--per-week M] [--conferences C] [--seed S] "
                 "BASE\n";
    return 2;
  }
  Rng rng(o.seed);
  std::vector<Person> people;
  for (const std::string& first : kFirstNames) {
    for (const std::string& last : kLastNames) {
      if (!rng.chance(1, 4)) continue;
      const std::string name = first + " " + last;
      people.push_back({name, "--- " + first + ", " + kConferences[rng.below(8)] + " on " +
                                  kLastNames[rng.below(17)] + " BBS"});
    }
  }

  // A weekly archive: conversations begin up to six weeks (the longest a
  // conversation lives) before the first week, and until its kept
  // messages make the weeks' total.
  constexpr int64_t kWeek = 7 * 86400;
  constexpr uint32_t kLeadDays = 42;
  const bool weekly = o.weeks > 0;
  const int64_t span = int64_t{o.weeks} * kWeek;
  const size_t wanted = size_t{o.weeks} * o.per_week;
  std::vector<Message> all;
  std::set<int64_t> dates;
  for (uint32_t c = 0; weekly ? all.size() < wanted : c < o.conversations; ++c) {
    std::vector<const Person*> cast;
    const uint32_t size = rng.between(2, 6);
    while (cast.size() < size) {
      const Person* p = &people[rng.below(static_cast<uint32_t>(people.size()))];
      if (std::find(cast.begin(), cast.end(), p) == cast.end()) cast.push_back(p);
    }
    const std::string subject = sentence(rng, 3).substr(0, 30) + " " + std::to_string(c);
    const std::string conference = kConferences[rng.below(o.conferences)];
    const uint32_t count = rng.between(3, 24);
    const int64_t lives = int64_t{rng.between(14, 42)} * 86400;
    // Even seconds: a DOS date keeps no odd one.
    int64_t date = weekly ? (int64_t{rng.below(kLeadDays + o.weeks * 7)} - kLeadDays) * 86400
                          : int64_t{rng.below(700)} * 86400;
    date += 2 * int64_t{rng.below(43200)};
    std::vector<Message> conversation;
    for (uint32_t k = 0; k < count; ++k) {
      Message m;
      m.subject = k == 0 ? subject : "Re: " + subject;
      m.conference = conference;
      if (k > 0) date += 2 * int64_t{rng.between(300, static_cast<uint32_t>(lives / count))};
      while (!dates.insert(date).second) date += 2;
      m.date = date;
      if (k == 0) {
        m.parent = -1;
        m.parent_date = -1;
        m.from = cast[0];
        m.to = "All";
      } else {
        const int latest = static_cast<int>(k) - 1;
        m.parent = rng.chance(7, 10) ? std::max(0, latest - static_cast<int>(rng.below(3)))
                                     : static_cast<int>(rng.below(k));
        const Message& p = conversation[static_cast<size_t>(m.parent)];
        m.parent_date = p.date < 0 ? -1 : p.date;
        do m.from = rng.pick(cast); while (m.from == p.from);
        m.to = rng.chance(7, 10) ? p.from->name : "All";
        write_reply_text(rng, m, conversation, m.parent);
      }
      write_own_text(rng, m);
      conversation.push_back(std::move(m));
    }
    for (Message& m : conversation) {
      if (!weekly || (m.date >= 0 && m.date < span)) all.push_back(std::move(m));
    }
  }
  std::sort(all.begin(), all.end(),
            [](const Message& a, const Message& b) { return a.date < b.date; });

  // The truth: each message's date and its parent's.
  std::string truth;
  size_t replies = 0;
  for (const Message& m : all) {
    std::string stored, iso, parent_iso = "-";
    date_texts(m.date, stored, iso);
    if (m.parent_date >= 0) {
      date_texts(m.parent_date, stored, parent_iso);
      ++replies;
    }
    truth += iso + " " + parent_iso + "\n";
  }

  std::string pto, dto;
  uint32_t records = 0;
  int packets = 0;
  const auto flush = [&] {
    char name[16];
    std::snprintf(name, sizeof name, "%02d", ++packets);
    const bool ok = write_file(o.base + name + ".PTO", pto) && write_file(o.base + name + ".DTO", dto);
    pto.clear();
    dto.clear();
    records = 0;
    return ok;
  };
  int64_t week = 0;
  for (const Message& m : all) {
    std::vector<std::string> texts;
    for (const std::string& l : m.lines) {
      texts.push_back(l.substr(0, kMaxText) + '\x01');
    }
    for (; weekly && m.date >= (week + 1) * kWeek; ++week) {
      if (!flush()) {
        std::cerr << "make_reply_archive: cannot write packet " << packets << "\n";
        return 1;
      }
    }
    if (records + texts.size() > kAddressable) {
      if (weekly) {
        std::cerr << "make_reply_archive: week " << week + 1 << " does not fit one packet\n";
        return 1;
      }
      if (!flush()) {
        std::cerr << "make_reply_archive: cannot write packet " << packets << "\n";
        return 1;
      }
    }
    pkt::OLDPOINTER p;
    std::string stored, iso;
    date_texts(m.date, stored, iso);
    p.INFO[0].assign(m.from->name);
    p.INFO[1].assign(m.to);
    p.SUBJECT.assign(m.subject);
    p.DATE.assign(stored);
    p.CONFERENCE.assign(m.conference);
    p.WHERE = static_cast<uint16_t>(records);
    p.RECORDS = static_cast<uint16_t>(texts.size());
    uint8_t raw_pointer[pkt::OLDPOINTER_SIZE];
    pkt::encode_old_pointer(p, raw_pointer);
    pto.append(reinterpret_cast<const char*>(raw_pointer), sizeof raw_pointer);
    for (const std::string& t : texts) {
      pkt::DATARECORD rec;
      rec.DATA.assign(t);
      uint8_t raw[pkt::DATARECORD_SIZE];
      pkt::encode_data_record(rec, raw);
      dto.append(reinterpret_cast<const char*>(raw), sizeof raw);
    }
    records += static_cast<uint32_t>(texts.size());
  }
  if (!flush() || !write_file(o.base + ".parents", truth)) {
    std::cerr << "make_reply_archive: cannot write " << o.base << "\n";
    return 1;
  }
  std::cout << "messages=" << all.size() << "\nreplies=" << replies << "\npackets=" << packets
            << "\n";
  return 0;
}
