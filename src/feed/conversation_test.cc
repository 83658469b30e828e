/*
 * Checks subject normalisation and reply-prefix detection on a table of cases, then checks
 * conversation hashes. The hash tests show that only conference and folded topic decide the hash,
 * that field boundaries matter, and that an empty topic passes the message hash through.
 */
#include "feed/conversation.h"

#include <gtest/gtest.h>

#include <string>

namespace pkt {
namespace {

TEST(Conversation, NormalisedSubjects) {
  struct Case {
    std::string subject;
    std::string normalised;
    bool reply;
  };
  // A bracket, caret or parenthesis with no digits after it is not a prefix, so the subject stays
  // whole apart from case folding.
  const Case cases[] = {
      {"Hello world", "hello world", false},
      {"Re: Hello world", "hello world", true},
      {"RE: Re: re:Hello   world  ", "hello world", true},
      {"Re^2: Hello", "hello", true},
      {"Re[12]: Hello", "hello", true},
      {"Re(3): Hello", "hello", true},
      {"  Re :  Hello", "hello", true},
      {"Re[]: Hello", "re[]: hello", false},  // no number: not a prefix
      {"Re^: Hello", "re^: hello", false},
      {"Regarding: Hello", "regarding: hello", false},
      {"Reply", "reply", false},
      {"Re:", "", true},
      {"", "", false},
      {"\x80" "A\x8E" "\xFF" "\x90\x9A", "\x87" "a\x84 \x82\x81", false},  // CP437 capitals, 255 a blank
      {"Re: \t Tabs\tand  blanks ", "tabs and blanks", true},
  };
  for (const Case& c : cases) {
    // Streaming the subject names the failing case in the test output.
    EXPECT_EQ(normalised_subject(c.subject), c.normalised) << c.subject;
    EXPECT_EQ(has_reply_prefix(c.subject), c.reply) << c.subject;
  }
}

TEST(Conversation, SameConversationOnlyForOneConferenceAndTopic) {
  const std::string base = conversation_hash("GENERAL", "Modems", "m1");
  EXPECT_EQ(base.size(), 32u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Trailing blanks, letter case and stacked prefixes all fold away, so a differently written
  // message lands in the same conversation.
  EXPECT_EQ(conversation_hash("general ", "RE: Re^2:  modems", "m2"), base);
  EXPECT_NE(conversation_hash("TECH", "Modems", "m1"), base);
  EXPECT_NE(conversation_hash("GENERAL", "Modem", "m1"), base);
  // Length-prefixed parts: bytes moved from one field to the other differ.
  EXPECT_NE(conversation_hash("AB", "C", "m"), conversation_hash("A", "BC", "m"));
}

TEST(Conversation, EmptyTopicIsAConversationOfItsOwn) {
  // The message hash comes back exactly as given, here 8 digits rather than 32, because no topic
  // is hashed.
  EXPECT_EQ(conversation_hash("GENERAL", "Re:  ", "0123abcd"), "0123abcd");
  EXPECT_EQ(conversation_id("ff00"), "<ff00.conversation@pktconv.invalid>");
}

}  // namespace
}  // namespace pkt
