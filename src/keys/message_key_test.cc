/*
 * Tests for the message key. The first group checks which lines line_feeds_key keeps out: those
 * holding a whole tag anywhere, as exact bytes. The second group checks that begin_key and
 * finish_key carry the register over the header texts, then the fed lines, then the conference,
 * with no separator between them, and that THRDID gets the same value.
 */
#include "keys/message_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "formats/tags.h"
#include "keys/crc32.h"

namespace pkt {
namespace {

// Views the text's characters as bytes so that test lines can be written as string literals.
bool feeds(std::string_view line) { return line_feeds_key(as_bytes(line)); }

TEST(LineFeedsKeyTest, PlainLinesFeed) {
  EXPECT_TRUE(feeds(""));
  EXPECT_TRUE(feeds("Hello there,\x01"));
  EXPECT_TRUE(feeds("   \x01"));
}

TEST(LineFeedsKeyTest, TagAnywhereKeepsLineOut) {
  for (std::string_view tag : {PLTAG, QDMAILTAG, LARKPOSTTAG}) {
    const std::string t(tag);
    EXPECT_FALSE(feeds(t)) << t;
    EXPECT_FALSE(feeds(t + " Reg #42\x01")) << t;
    EXPECT_FALSE(feeds("  * " + t + " middle")) << t;
    EXPECT_FALSE(feeds("at the end " + t)) << t;
    // After characters 254 that begin no tag.
    EXPECT_FALSE(feeds("\xFE\xFE x \xFE" + t)) << t;
    // At the very end of a full 127-character line.
    EXPECT_FALSE(feeds(std::string(127 - t.size(), 'x') + t)) << t;
  }
}

// Every proper prefix of a tag at the end of a line still feeds, because only a whole tag matches.
TEST(LineFeedsKeyTest, TagCutAtLineEndFeeds) {
  for (std::string_view tag : {PLTAG, QDMAILTAG, LARKPOSTTAG}) {
    for (size_t n = 1; n < tag.size(); ++n) {
      EXPECT_TRUE(feeds("text " + std::string(tag.substr(0, n))))
          << tag << " cut to " << n;
    }
  }
}

// Tag-like words in another letter case, some after character 254, get past the first search but
// match no tag exactly.
TEST(LineFeedsKeyTest, OtherLetterCaseFeeds) {
  EXPECT_TRUE(feeds("LARKPOST"));
  EXPECT_TRUE(feeds("larkpost"));
  EXPECT_TRUE(feeds("\xFE polderlink 3.10:"));
  EXPECT_TRUE(feeds("\xFE KIPWEL"));
}

// QDTAG is not one of the three tags, so on its own it feeds; adding LARKPOSTTAG to the same line
// keeps it out.
TEST(LineFeedsKeyTest, QdtagFeeds) {
  EXPECT_TRUE(feeds(QDTAG));
  EXPECT_TRUE(feeds(" * " + std::string(QDTAG) + "\x01"));
  EXPECT_FALSE(feeds(std::string(QDTAG) + " " + std::string(LARKPOSTTAG)));
}

TEST(MessageKeyTest, EmptyMessageKeepsSeed) {
  POLDPTRRCD rec;
  begin_key(rec);
  finish_key(rec);
  // With empty texts and no lines, the register stays at its seed, all ones.
  EXPECT_EQ(static_cast<uint32_t>(rec.KEYCRC), 0xFFFFFFFFu);
  EXPECT_EQ(rec.THRDID, rec.KEYCRC);
}

TEST(MessageKeyTest, HeaderFieldBoundariesDoNotCount) {
  POLDPTRRCD split;
  split.INFO[0].assign(std::string_view("ab"));
  split.INFO[1].assign(std::string_view("c"));
  begin_key(split);
  finish_key(split);

  POLDPTRRCD whole;
  whole.INFO[0].assign(std::string_view("abc"));
  begin_key(whole);
  finish_key(whole);

  // "ab"+"c" and "abc" give one value, since the register runs straight across field ends.
  EXPECT_EQ(static_cast<uint32_t>(split.KEYCRC), 0xCADBBE3Du);
  EXPECT_EQ(whole.KEYCRC, split.KEYCRC);

  uint8_t raw[POLDPTRRCD_SIZE];
  encode_new_pointer(split, raw);
  const uint8_t stored[4] = {0x3D, 0xBE, 0xDB, 0xCA};
  // The encoded record holds both fields low byte first.
  EXPECT_EQ(0, std::memcmp(raw + 177, stored, 4));  // THRDID
  EXPECT_EQ(0, std::memcmp(raw + 181, stored, 4));  // KEYCRC
}

TEST(MessageKeyTest, OrderIsInfoSubjectLinesConference) {
  POLDPTRRCD rec;
  rec.INFO[0].assign(std::string_view("From"));
  rec.INFO[1].assign(std::string_view("To"));
  rec.SUBJECT.assign(std::string_view("Subj"));
  rec.CONFERENCE.assign(std::string_view("Conf"));
  // Not part of the key.
  rec.NODE[1].assign(std::string_view("NODE"));
  rec.EXTRA.assign(std::string_view("extra"));

  begin_key(rec);
  // The second line is missing from the expected text, so line_feeds_key must reject it.
  const std::string_view lines[] = {"Hello\x01", "\xFE Kipwel 2.0\x01",
                                    "Bye  \x01"};
  for (std::string_view line : lines) {
    // Uses the same test and register update as feed_line does.
    if (line_feeds_key(as_bytes(line))) {
      rec.KEYCRC = static_cast<int32_t>(
          MAKECRC(as_bytes(line), static_cast<uint32_t>(rec.KEYCRC)));
    }
  }
  finish_key(rec);

  EXPECT_EQ(static_cast<uint32_t>(rec.KEYCRC),
            MAKECRC(as_bytes("FromToSubjHello\x01" "Bye  \x01" "Conf"), NEWCRC));
  EXPECT_EQ(rec.THRDID, rec.KEYCRC);
}

}  // namespace
}  // namespace pkt
