/*
 * Tests reply_parents by building each message from an author, an addressee and a text, with a
 * date and a made-up hash, and checking the index chosen as each message's parent, or -1 for none.
 * The cases cover quote styles, a result that does not change when the input is shuffled, a long
 * message whose fingerprint is only a sample, and quote_depth on its own.
 */
#include "feed/reply_parent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace pkt {
namespace {

struct Said {
  const char* from;
  const char* to;
  std::string text;  // lines ended by "\x01"
};

// The hash is the decimal form of 1000 + n written into the front of m.hash. With n = 0 it is
// "1000" and with n = 3 it is "1003", so the hashes are distinct and sort in the order the
// messages are given.
ReplyMessage reply_message(const Said& s, uint32_t date, int n) {
  ReplyMessage m;
  m.date = date;
  const std::string hash = std::to_string(1000 + n);
  std::copy(hash.begin(), hash.end(), m.hash.begin());
  m.print = reply_print(s.from, s.to, s.text);
  return m;
}

// The parents of a conversation given in date order.
std::vector<int32_t> parents_of(const std::vector<Said>& said) {
  std::vector<ReplyMessage> messages;
  for (size_t i = 0; i < said.size(); ++i) {
    // Dates 100, 101, … follow the index, so date order is the order of `said`.
    messages.push_back(reply_message(said[i], static_cast<uint32_t>(100 + i), static_cast<int>(i)));
  }
  return reply_parents(messages);
}

// A conversation of four; the message after them is each case's.
const std::vector<Said> kBefore = {
    {"Anna Bell", "All",
     "Does anyone here still run a node on an old XT machine with two floppies?\x01"},
    {"Carl Dunn", "Anna Bell",
     "I ran one for years on a Tandy 1000 and it never once crashed on me.\x01"},
    {"Eve Fox", "All",
     "My favourite board was the one in Leeds with the green menus and the long doors "
     "list.\x01\x01--- Eve\x01"},
    {"Carl Dunn", "Eve Fox", "The Leeds board closed when its sysop moved away.\x01"},
};

TEST(ReplyParent, QuoteStylesFindTheMessageQuoted) {
  struct Case {
    const char* name;
    const char* to;
    std::string text;
    int32_t parent;
  } cases[] = {
      {"initials", "All",
       " CD> I ran one for years on a Tandy 1000\x01\x01Lucky you.\x01", 1},
      {"plain marks", "All", "> My favourite board was the one in Leeds\x01Mine too.\x01", 2},
      {"re-wrapped, trailing blanks", "All",
       " EF> My favourite board was the\x01 EF> one in Leeds   \x01 EF>\x01 EF> with the green"
       "\x01 EF>   menus and the long doors\x01\x01Same here.\x01",
       2},
      {"quote line introduced", "All", "Eve Fox wrote:\x01> the one in Leeds with the green menus\x01",
       2},
      // The deeper quote is the grandparent's, through the parent.
      {"nested marks", "All",
       ">> Does anyone here still run a node on an old XT machine with two floppies?\x01"
       "> I ran one for years\x01Good to hear.\x01",
       1},
      {"nested initials", "All",
       " AB>> Does anyone here still run a node on an old XT machine with two\x01"
       " CD> it never once crashed on me\x01",
       1},
      {"two messages: the one quoted most", "All",
       " CD> it never once crashed\x01 EF> My favourite board was the one in Leeds with the"
       " green menus\x01",
       2},
      // Carl's words under Eve's initials: no quote of Carl's, and no
      // words of Eve's; her initials still name her.
      {"initials of another author", "All",
       " EF> I ran one for years on a Tandy 1000 and it never once crashed on me.\x01", 2},
      {"a quote from another conversation", "All",
       "> Who remembers the price of a 2400 baud modem in those days?\x01No idea.\x01", 0},
      {"no quote: the latest to whom it is addressed", "Carl Dunn", "I agree with you.\x01", 3},
      {"a quote too short to compare: its initials", "Anna Bell", " EF> Yes.\x01Agreed.\x01", 2},
      {"no quote, to All: the first", "All", "Hello everyone.\x01", 0},
      {"no quote, introduced by a first name", "All",
       "In a message to All, Carl said:\x01> what he said, not as he said it\x01", 3},
  };
  // Each case appends Gus's message as index 4 after the four of kBefore.
  for (const Case& c : cases) {
    std::vector<Said> said = kBefore;
    said.push_back({"Gus Hall", c.to, c.text});
    // parents.back() is the parent chosen for Gus's message. parents.front() must stay -1, since
    // the first message has nothing before it.
    const std::vector<int32_t> parents = parents_of(said);
    EXPECT_EQ(parents.back(), c.parent) << c.name;
    EXPECT_EQ(parents.front(), -1) << c.name;
  }
}

TEST(ReplyParent, TheTreeIsTheSameWhateverTheOrderGiven) {
  std::vector<Said> said = kBefore;
  said.push_back({"Gus Hall", "All", " CD> I ran one for years on a Tandy 1000\x01"});
  said.push_back({"Ida Jones", "Gus Hall", "Welcome back.\x01"});
  std::vector<ReplyMessage> messages;
  for (size_t i = 0; i < said.size(); ++i) {
    // Two share a date, one has none: the hash orders them, and the
    // undated comes last.
    const uint32_t date = i == 2 ? 101 : i == 5 ? kUndated : static_cast<uint32_t>(100 + i);
    messages.push_back(reply_message(said[i], date, static_cast<int>(i)));
  }
  // Gus (index 4) quotes Carl's Tandy line, so his parent is 1. Ida (index 5) writes to Gus, so
  // hers is 4.
  const std::vector<int32_t> expected = {-1, 0, 0, 2, 1, 4};
  ASSERT_EQ(reply_parents(messages), expected);
  // A fixed seed makes the 20 shuffles the same on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<size_t> place(messages.size());
    std::iota(place.begin(), place.end(), size_t{0});
    std::shuffle(place.begin(), place.end(), random);
    std::vector<ReplyMessage> shuffled;
    for (size_t p : place) shuffled.push_back(messages[p]);
    const std::vector<int32_t> parents = reply_parents(shuffled);
    // parents[k] indexes the shuffled list. place maps a shuffled index back to the original one,
    // so the result is compared in original numbering.
    for (size_t k = 0; k < place.size(); ++k) {
      const int32_t want = expected[place[k]];
      EXPECT_EQ(parents[k] < 0 ? -1 : static_cast<int32_t>(place[static_cast<size_t>(parents[k])]),
                want);
    }
  }
}

TEST(ReplyParent, ALongMessageIsKeptAsASampleThatItsQuotesStillFind) {
  std::string long_text, quote;
  for (int line = 0; line < 120; ++line) {
    std::string words;
    for (int w = 0; w < 8; ++w) words += " word" + std::to_string(line * 8 + w);
    long_text += words.substr(1) + "\x01";
    if (line >= 60 && line < 70) quote += " AB>" + words + "\x01";
  }
  const ReplyPrint long_print = reply_print("Anna Bell", "All", long_text);
  // A text this long keeps at most kOwnKept of its own lines in the print, and a nonzero
  // own_shift.
  EXPECT_LE(long_print.own.size(), kOwnKept);
  EXPECT_GT(long_print.own_shift, 0);
  const std::vector<int32_t> parents =
      parents_of({{"Anna Bell", "All", long_text},
                  {"Carl Dunn", "All", "Short words of little weight here.\x01"},
                  {"Gus Hall", "Carl Dunn", quote + "Indeed.\x01"}});
  // Gus writes to Carl, yet his quote of Anna's middle lines must still lead back to Anna's
  // message, index 0, through the sample.
  EXPECT_EQ(parents[2], 0);
}

TEST(ReplyParent, QuoteDepthReadsEveryMark) {
  const struct {
    std::string_view line;
    int depth;
  } kCases[] = {
      {"own text", 0},      {" AB> quoted", 1}, {"> quoted", 1},    {"AB>> deeper", 2},
      {">> deeper", 2},     {"> AB> deeper", 2}, {"a > b", 0},       {"     > five blanks", 0},
      {"ABCD> four letters", 0}, {"", 0},
  };
  // The cases accept up to two letters before a '>' and a few leading blanks. Four letters, five
  // blanks, or a '>' inside the text count as depth 0.
  for (const auto& c : kCases) EXPECT_EQ(quote_depth(c.line), c.depth) << c.line;
}

}  // namespace
}  // namespace pkt
