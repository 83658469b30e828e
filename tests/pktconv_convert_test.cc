// Whole messages through the converter: every field of the new records,
// the bodies, and what a failure leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include "formats/tags.h"
#include "harness.h"

namespace pkt::test {
namespace {

// The converter's executable, from the PKTCONV_PATH macro given at compile time.
const std::string kPktconv = PKTCONV_PATH;

// One run's result together with the new packet it left, read back whatever the exit status.
struct Converted {
  Outcome outcome;
  std::vector<POLDPTRRCD> records;
  std::string body;
};

// Writes the old packet OLD in `dir`, converts it to NEW and reads NEW back.
Converted convert(const TempDir& dir, std::vector<OldMessage> messages) {
  write_old_packet(dir / "OLD", std::move(messages));
  Converted c;
  c.outcome = run(kPktconv, {dir / "OLD", dir / "NEW"});
  c.records = read_new_pointers(dir / "NEW.PLP");
  c.body = read_file(dir / "NEW.PLD");
  return c;
}

// RECORDS here counts bytes of the new body file, not line records.
std::string body_of(const Converted& c, size_t i) {
  return c.body.substr(static_cast<size_t>(c.records[i].WHERE),
                       static_cast<size_t>(c.records[i].RECORDS));
}

TEST(Convert, FillsEveryFieldOfTheNewRecord) {
  TempDir dir;
  OldMessage m = message("Alice", "Bob", "Greetings", {"abc     \x01"});
  // The fields set to "not carried" have no place in the expected bytes below, so the equality
  // check proves they are not copied.
  m.rec.INFO[2].assign("not carried");
  m.rec.DATE.assign("12-31-93 23:59:58");
  m.rec.NODE[0].assign("N1");
  m.rec.NODE[1].assign("HUB");
  m.rec.NODE[2].assign("N3");
  m.rec.CONFERENCE.assign("GENERAL");
  m.rec.EXTRA.assign("not carried");
  m.rec.STATUS = PRIVATE | THRDELEM;
  m.rec.LOCKED = 1;
  m.rec.ORGD = 12345;
  Converted c = convert(dir, {m});
  ASSERT_EQ(c.outcome.status, 0) << c.outcome.out;
  ASSERT_EQ(c.records.size(), 1u);

  std::string raw = read_file(dir / "NEW.PLP");
  // Zero-filled, so every byte the test does not set must come out zero.
  std::string want(192, '\0');
  // Writes a length-prefixed text: its length byte at off, its characters right after.
  auto text = [&](size_t off, std::string_view s) {
    want[off] = static_cast<char>(s.size());
    want.replace(off + 1, s.size(), s);
  };
  text(0, "Alice");
  text(32, "Bob");
  text(64, "Greetings");
  want.replace(105, 4, "\x7D\xBF\x9F\x1B");  // 12-31-93 23:59:58 packed
  text(109, "N1");
  text(118, "HUB");
  text(127, "N3");
  text(136, "GENERAL");
  // The body is 4 bytes, because the five blanks before the line-break mark are dropped.
  want.replace(152, 4, std::string("\x04\0\0\0", 4));  // RECORDS: 61 62 63 01
  want.replace(156, 4, std::string("\0\0\0\0", 4));    // WHERE
  // ROUTED is added because NODE[1] is not empty.
  want[176] = static_cast<char>(PRIVATE | THRDELEM | ROUTED);
  // THRDID and KEYCRC: the complement of the common CRC-32 of
  // "AliceBobGreetingsabc     \x01GENERAL", 0xA94750C7.
  want.replace(177, 8, "\xC7\x50\x47\xA9\xC7\x50\x47\xA9");
  EXPECT_EQ(raw, want);
  EXPECT_EQ(c.body, "abc\x01");
}

// The key is a CRC over INFO[1], INFO[2], SUBJECT, the lines that are not
// signature lines, and CONFERENCE, with nothing between them: every
// message below spells "abc" and so gets the key of abc.
TEST(Convert, KeyRunsOverHeaderTextsAndLinesButNotSignatureLines) {
  constexpr int32_t kKeyOfAbc = static_cast<int32_t>(0xCADBBE3D);
  auto msg = [](const char* from, const char* to, const char* subject,
                std::vector<std::string> lines, const char* conference) {
    OldMessage m = message(from, to, subject, std::move(lines));
    m.rec.CONFERENCE.assign(conference);
    m.rec.DATE.assign("");
    return m;
  };
  TempDir dir;
  // Each message spreads "abc" over different fields. In the fourth, the first and last lines
  // count as signature lines, so only "ab" and the conference "c" feed the key.
  Converted c = convert(
      dir, {msg("abc", "", "", {}, ""), msg("a", "b", "c", {}, ""),
            msg("a", "", "", {"b", std::string(PLTAG) + " node"}, "c"),
            msg("", "", "", {"Larkpost", "ab", "x \xFE Kipwel"}, "c"),
            msg("", "", "", {}, "abc")});
  ASSERT_EQ(c.outcome.status, 0) << c.outcome.out;
  ASSERT_EQ(c.records.size(), 5u);
  for (const POLDPTRRCD& r : c.records) {
    EXPECT_EQ(r.KEYCRC, kKeyOfAbc);
    EXPECT_EQ(r.THRDID, kKeyOfAbc);
  }
  // Signature lines stay in the body all the same.
  EXPECT_EQ(body_of(c, 2), std::string("b\xFF\x00:", 4) + " node");
  EXPECT_EQ(body_of(c, 3), std::string("\xFF\x01tabx \xFF\x03l"));

  // A line holding QDTAG alone is fed like any other.
  TempDir dir2;
  // With every header text empty, skipping this line would leave the key of nothing. That is the
  // complement of the CRC-32 of an empty input, 0xFFFFFFFF.
  Converted q = convert(dir2, {msg("", "", "", {std::string(QDTAG)}, "")});
  EXPECT_NE(q.records[0].KEYCRC, static_cast<int32_t>(0xFFFFFFFF));
}

// Each case's bits are kept and ROUTED is ORed in when NODE[1] is not empty. 37 is 5 with ROUTED
// added, which makes ROUTED 32; the first and third nodes have no effect.
TEST(Convert, RoutedComesFromTheSecondNodeOnly) {
  struct Case {
    uint8_t status;
    const char* nodes[3];
    uint8_t want;
  } cases[] = {
      {0, {"", "", ""}, 0},
      {0, {"", "X", ""}, ROUTED},
      {ROUTED, {"", "", ""}, ROUTED},  // never cleared
      {5, {"", "HUB", ""}, 37},
      {0, {"N1", "", "N3"}, 0},
  };
  std::vector<OldMessage> messages;
  for (const Case& k : cases) {
    OldMessage m = message("a", "b", "s", {});
    m.rec.STATUS = k.status;
    for (int i = 0; i < 3; ++i) m.rec.NODE[i].assign(k.nodes[i]);
    messages.push_back(m);
  }
  TempDir dir;
  Converted c = convert(dir, messages);
  ASSERT_EQ(c.records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(c.records[i].STATUS, cases[i].want) << "case " << i;
  }
}

TEST(Convert, BodiesLieBackToBackAndNoLinesMeansAnEmptyBody) {
  TempDir dir;
  OldMessage far = message("a", "b", "s", {});
  Converted c = convert(dir, {message("a", "b", "s", {"first\x01"}), far,
                              message("a", "b", "s", {"second\x01"})});
  ASSERT_EQ(c.outcome.status, 0);
  ASSERT_EQ(c.records.size(), 3u);
  // "first\x01" is 6 bytes, so the empty body that follows takes WHERE 6 with length 0, and the
  // third body starts there as well.
  EXPECT_EQ(c.records[0].WHERE, 0);
  EXPECT_EQ(c.records[0].RECORDS, 6);
  EXPECT_EQ(c.records[1].WHERE, 6);
  EXPECT_EQ(c.records[1].RECORDS, 0);
  EXPECT_EQ(c.records[2].WHERE, 6);
  EXPECT_EQ(body_of(c, 2), "second\x01");
  for (const POLDPTRRCD& r : c.records) {
    // Every record leaves EXTRA empty and its 7 RESERVED bytes zero.
    EXPECT_TRUE(r.EXTRA.empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.RESERVED), 7),
              std::string(7, '\0'));
  }
}

TEST(Convert, NoLinesReadsNothingWhateverWhereHolds) {
  TempDir dir;
  // Writes an empty line file; OLD.PTO is then replaced by the one record.
  write_old_packet(dir / "OLD", {});
  OLDPOINTER rec = message("a", "b", "s", {}).rec;
  // Because RECORDS is 0, no line is read and the out-of-range WHERE never causes a failure.
  rec.WHERE = 60000;  // far past the end of the empty line file
  rec.RECORDS = 0;
  write_file(dir / "OLD.PTO", encode(rec));
  Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP").size(), 1u);
}

TEST(Convert, LinesPastTheEndStopWith100AndLeaveEarlierMessagesWhole) {
  TempDir dir;
  // Line records 0..11; the second message asks for 10, 11 and 12.
  std::string dto;
  for (int i = 0; i < 12; ++i) dto += encode_line("line" + std::to_string(i) + "\x01");
  OLDPOINTER first = message("a", "b", "s", {}).rec;
  first.WHERE = 0;
  first.RECORDS = 2;
  OLDPOINTER second = first;
  second.WHERE = 10;
  second.RECORDS = 3;
  // The third record never gets converted: the run stops at the second.
  write_file(dir / "OLD.PTO", encode(first) + encode(second) + encode(first));
  write_file(dir / "OLD.DTO", dto);

  Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
  EXPECT_EQ(o.status, 100);
  EXPECT_EQ(o.out, "Runtime error 100 at 0004:0020.\r\n");
  // The running count reached 2, the message that failed.
  EXPECT_TRUE(o.err.ends_with("1\r2\r")) << o.err;
  auto records = read_new_pointers(dir / "NEW.PLP");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(read_file(dir / "NEW.PLD"), "line0\x01line1\x01");
}

TEST(Convert, LineFileWithATrailingFragmentStopsAtTheFragment) {
  TempDir dir;
  write_old_packet(dir / "OLD", {message("a", "b", "s", {"x\x01"})});
  OLDPOINTER rec = message("a", "b", "s", {}).rec;
  rec.WHERE = 0;
  rec.RECORDS = 2;
  write_file(dir / "OLD.PTO", encode(rec));
  // One whole line record followed by 7 bytes, "partial", which are too few for the second record
  // that RECORDS 2 asks for.
  write_file(dir / "OLD.DTO", read_file(dir / "OLD.DTO") + "partial");
  Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
  EXPECT_EQ(o.status, 100);
  // The failed message is the first, so no record is written.
  EXPECT_EQ(read_file(dir / "NEW.PLP"), "");
}

TEST(Convert, AppendsToAnExistingPacketInASecondRun) {
  TempDir dir;
  write_old_packet(dir / "OLD", {message("a", "b", "s", {"one\x01"}),
                                 message("c", "d", "t", {"two\x01"})});
  ASSERT_EQ(run(kPktconv, {dir / "OLD", dir / "NEW"}).status, 0);
  std::string first_plp = read_file(dir / "NEW.PLP");
  // The second run appends to the existing NEW packet instead of replacing it.
  ASSERT_EQ(run(kPktconv, {dir / "OLD", dir / "NEW"}).status, 0);

  std::string plp = read_file(dir / "NEW.PLP");
  EXPECT_EQ(plp.substr(0, first_plp.size()), first_plp);
  EXPECT_EQ(read_file(dir / "NEW.PLD"), "one\x01two\x01one\x01two\x01");
  auto records = read_new_pointers(dir / "NEW.PLP");
  ASSERT_EQ(records.size(), 4u);
  // The new records' WHERE values are shifted by the 8 bytes already in the body file: "one\x01"
  // and "two\x01" are 4 bytes each.
  EXPECT_EQ(records[2].WHERE, 8);
  EXPECT_EQ(records[3].WHERE, 12);
  // The key depends on the message alone, not on where it lands.
  EXPECT_EQ(records[3].KEYCRC, records[1].KEYCRC);
}

TEST(Convert, BodyLargerThanOneBlock) {
  TempDir dir;
  // 120 records of 127 distinct-neighbour characters: 15,240 literal bytes.
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 127; ++i) text += static_cast<char>('a' + i % 2);
  for (int i = 0; i < 120; ++i) lines.push_back(text);
  Converted c = convert(dir, {message("a", "b", "s", lines), message("a", "b", "s", {"z"})});
  ASSERT_EQ(c.outcome.status, 0) << c.outcome.out;
  // With alternating characters nothing condenses, so the body is exactly 15,240 bytes, past the
  // 12,280-byte block.
  EXPECT_EQ(c.records[0].RECORDS, 120 * 127);
  std::string joined;
  for (const std::string& l : lines) joined += l;
  EXPECT_EQ(body_of(c, 0), joined);
  EXPECT_EQ(c.records[1].WHERE, 120 * 127);
}

TEST(Convert, FullCapacityAndOverlongOldTexts) {
  TempDir dir;
  OldMessage m = message(std::string(30, 'i'), std::string(30, 'j'),
                         std::string(40, 's'), {});
  // Each text is at its full old capacity: 30, 30, 40, 6 and 8 characters.
  m.rec.NODE[1].assign("666666");
  m.rec.CONFERENCE.assign("88888888");
  std::string pto = encode(m.rec);
  OldMessage overlong = m;
  std::string bad = encode(overlong.rec);
  // Only the length bytes are raised; the characters that follow are those of the full-capacity
  // copy.
  bad[0] = static_cast<char>(200);    // INFO[1] length above its 30
  bad[173] = static_cast<char>(255);  // CONFERENCE length above its 8
  write_file(dir / "OLD.PTO", pto + bad);
  write_file(dir / "OLD.DTO", "");
  ASSERT_EQ(run(kPktconv, {dir / "OLD", dir / "NEW"}).status, 0);
  auto records = read_new_pointers(dir / "NEW.PLP");
  ASSERT_EQ(records.size(), 2u);
  for (const POLDPTRRCD& r : records) {
    EXPECT_EQ(r.INFO[0].view(), std::string(30, 'i'));
    // A 30-character text in the new 31-character field leaves its last byte zero.
    EXPECT_EQ(r.INFO[0].chars[30], 0);
    EXPECT_EQ(r.SUBJECT.view(), std::string(40, 's'));
    EXPECT_EQ(r.NODE[1].view(), "666666");
    EXPECT_EQ(r.CONFERENCE.view(), "88888888");
  }
  // Cut to their capacity, the overlong texts give the same record.
  EXPECT_EQ(read_file(dir / "NEW.PLP").substr(0, 185),
            read_file(dir / "NEW.PLP").substr(192, 185));
}

// WHERE and RECORDS are signed 32-bit: a body ending past 2 GiB is refused
// as a full disk is, before its record is written.
TEST(Convert, BodyPastTwoGibibytesStopsWith101) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  TempDir dir;
  write_old_packet(dir / "OLD", {message("a", "b", "s", {"12345"}),
                                 message("a", "b", "s", {"x"})});
  write_file(dir / "NEW.PLD", "");
  // Setting the size this way writes no data. The first body, "12345", then ends at exactly kMax,
  // while "x" would end one byte past it.
  ASSERT_EQ(truncate((dir / "NEW.PLD").c_str(), kMax - 5), 0);  // sparse

  Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.out, "Runtime error 101 at 0002:0050.\r\n");
  auto records = read_new_pointers(dir / "NEW.PLP");
  ASSERT_EQ(records.size(), 1u);  // the first body ends exactly at the limit
  EXPECT_EQ(records[0].WHERE, kMax - 5);
  EXPECT_EQ(records[0].RECORDS, 5);
}

}  // namespace
}  // namespace pkt::test
