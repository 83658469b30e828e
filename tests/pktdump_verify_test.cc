// pktdump verify: finds the records that hold a conversion, passes on what
// pktconv wrote, and catches a flipped body byte, a changed header field
// and a missing record.
#include <gtest/gtest.h>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

// Texts with what the converter changes (blanks before a mark, 255, a
// signature line kept out of the key, a second node) and one long body
// that spans more than one block of every file read.
std::vector<OldMessage> fixture() {
  OldMessage routed = message("C", "D", "two", {"second   \x01", "more \xFF", "Larkpost 1\x01"});
  routed.rec.NODE[1].assign("HUB");
  std::vector<std::string> long_text;
  for (int i = 0; i < 600; ++i) {
    std::string line;
    for (int c = 0; c < 127; ++c) line += static_cast<char>('a' + (i + c) % 26);
    long_text.push_back(line);
  }
  return {message("A", "B", "one", {"first\x01"}), routed, message("E", "F", "three", {}),
          message("G", "H", "four", long_text)};
}

// The line verify writes first when it has found the fixture's records.
const std::string kUsingFirstFour = "using records 1 to 4 of NEW\n";

class DumpVerify : public ::testing::Test {
 protected:
  void SetUp() override { convert_into_new(dir, fixture()); }
  Outcome verify(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"verify", dir / "OLD", dir / "NEW"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(kPktdump, args);
  }
  // Overwrites bytes of a file.
  void patch(const std::string& name, size_t offset, std::string_view bytes) {
    std::string data = read_file(dir / name);
    data.replace(offset, bytes.size(), bytes);
    write_file(dir / name, data);
  }
  TempDir dir;
};

TEST_F(DumpVerify, PassesOnAFreshConversion) {
  Outcome o = verify();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kUsingFirstFour + "summary: 4 messages against records 1 to 4, 0 mismatches\n");
  EXPECT_EQ(o.err, "");
}

TEST_F(DumpVerify, MatchesTheLastRecordsOrThoseFromFirst) {
  // The same packet converted into NEW once more: its last four records.
  ASSERT_EQ(run(PKTCONV_PATH, {dir / "OLD", dir / "NEW"}).status, 0);
  Outcome o = verify();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "using records 5 to 8 of NEW\n"
                   "summary: 4 messages against records 5 to 8, 0 mismatches\n");
  o = verify({"--first", "1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "summary: 4 messages against records 1 to 4, 0 mismatches\n");
  o = verify({"--first=2"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.ends_with("summary: 4 messages against records 2 to 5, 28 mismatches\n"))
      << o.out;
}

TEST_F(DumpVerify, CatchesAFlippedByteInABody) {
  const auto records = read_new_pointers(dir / "NEW.PLP");
  // "second" becomes "sEcond".
  patch("NEW.PLD", static_cast<size_t>(records[1].WHERE) + 1, "E");
  Outcome o = verify();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            kUsingFirstFour +
                "message 2 (record 2): the text differs in line 1 at character 2: old \"e\", "
                "body \"E\"\n"
                "summary: 4 messages against records 1 to 4, 1 mismatch\n");

  // Deep in the long body, past the first 64 KiB: character 70001 of the
  // text, a c, made a line-break mark.
  patch("NEW.PLD", static_cast<size_t>(records[3].WHERE) + 70000, "\x01");
  o = verify();
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("message 4 (record 4): the text differs in line 1 at character 70001: "
                       "old \"c\", body a line-break mark\n"),
            std::string::npos)
      << o.out;
}

TEST_F(DumpVerify, CatchesAChangedHeaderField) {
  const auto records = read_new_pointers(dir / "NEW.PLP");
  const std::string key = key_text(records[0].KEYCRC);
  struct Row {
    size_t offset;  // in NEW.PLP
    std::string bytes;
    std::string line;
  } rows[] = {
      {64 + 3, "f", "message 1 (record 1): SUBJECT is \"onf\", expected \"one\""},
      {105, "\x7C", "message 1 (record 1): DATE is 1993-12-31 23:59:56 (0x1B9FBF7C), expected "
                    "1993-12-31 23:59:58 (0x1B9FBF7D), packed from the old date "
                    "\"12-31-93 23:59:58\""},
      {192 + 176, std::string(1, '\0'),
       "message 2 (record 2): STATUS is 0 NOSTATUS, expected 32 ROUTED: the old STATUS, with "
       "ROUTED added when NODE[2] is not empty"},
      {181, std::string(4, '\0'),
       "message 1 (record 1): KEYCRC is 0x00000000, expected " + key +
           ", recomputed from the old texts and lines"},
      {2, "x", "message 1 (record 1): INFO[1] is \"A\" as expected, but bytes after it are not zero"},
      {185 + 6, "\x01", "message 1 (record 1): RESERVED is 00 00 00 00 00 00 01, expected "
                        "00 00 00 00 00 00 00"},
  };
  const std::string plp = read_file(dir / "NEW.PLP");
  for (const Row& r : rows) {
    write_file(dir / "NEW.PLP", plp);
    patch("NEW.PLP", r.offset, r.bytes);
    Outcome o = verify();
    EXPECT_EQ(o.status, 1) << r.line;
    EXPECT_EQ(o.out, kUsingFirstFour + r.line +
                         "\nsummary: 4 messages against records 1 to 4, 1 mismatch\n");
  }
}

TEST_F(DumpVerify, CatchesAMovedOrBrokenBody) {
  const auto records = read_new_pointers(dir / "NEW.PLP");
  // WHERE of the second record one byte on: its body no longer follows the
  // first one's, and decodes to other text.
  std::string where(4, '\0');
  put_i32(reinterpret_cast<uint8_t*>(where.data()), records[1].WHERE + 1);
  patch("NEW.PLP", 192 + 156, where);
  Outcome o = verify();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.starts_with(kUsingFirstFour +
                                "message 2 (record 2): WHERE is 7, but the body of the record "
                                "before ends at 6\n"
                                "message 2 (record 2): the text differs in line 1 at character 1: "
                                "old \"s\", body \"e\"\n"))
      << o.out;

  write_file(dir / "NEW.PLP", read_file(dir / "NEW.PLP").substr(0, 192) +
                                  encode_new(records[1]) +
                                  read_file(dir / "NEW.PLP").substr(384));
  patch("NEW.PLD", static_cast<size_t>(records[1].WHERE), "\xFF\x04");
  o = verify();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kUsingFirstFour +
                       "message 2 (record 2): the body does not decode: 255 followed by 4 (byte 0 "
                       "of the body) (" + shown(dir / "NEW.PLD") + ":6)\n"
                   "summary: 4 messages against records 1 to 4, 1 mismatch\n");
}

TEST_F(DumpVerify, CatchesAMissingRecord) {
  const std::string plp = read_file(dir / "NEW.PLP");
  write_file(dir / "NEW.PLP", plp.substr(0, 192) + plp.substr(384));  // record 2 gone
  // Three records cannot hold a conversion of four messages.
  Outcome o = verify();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "no run of records of NEW holds a conversion of OLD: NEW holds 3 records, "
                   "fewer than the 4 messages of OLD\n"
                   "summary: 4 messages, 1 mismatch\n");

  o = verify({"--first", "1"});
  EXPECT_EQ(o.status, 1);
  // Messages 2 and 3 meet the records of 3 and 4; message 4 has none.
  EXPECT_NE(o.out.find("message 2 (record 2): SUBJECT is \"three\", expected \"two\"\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("message 2 (record 2): WHERE is 25, but the body of the record before "
                       "ends at 6\n"),
            std::string::npos)
      << o.out;
  EXPECT_TRUE(o.out.ends_with("message 4 (record 4): no such record; the new packet holds 3 "
                              "records\n"
                              "summary: 4 messages against records 1 to 4, 16 mismatches\n"))
      << o.out;
}

// Without --first, verify finds in NEW the records of each packet
// converted into it: the last run that carries the packet's keys. B's 400
// records take NEW's pointer file past one block of reading.
TEST(DumpVerifySearch, FindsEachConversionInASharedNewPacket) {
  TempDir dir;
  write_old_packet(dir / "A", fixture());
  std::vector<OldMessage> b;
  for (int i = 1; i <= 400; ++i) b.push_back(message("I", "J", std::to_string(i), {"x\x01"}));
  write_old_packet(dir / "B", b);
  write_old_packet(dir / "C", {message("O", "P", "never", {"converted\x01"}),
                               message("Q", "R", "again", {})});
  write_old_packet(dir / "D", {message("S", "T", "alone", {})});
  write_old_packet(dir / "E", {});
  for (const char* old : {"A", "B", "A"}) {
    ASSERT_EQ(run(PKTCONV_PATH, {dir / old, dir / "NEW"}).status, 0);
  }
  struct Row {
    const char* old;
    int status;
    std::string out;
  } rows[] = {
      {"A", 0, "using records 405 to 408 of NEW\n"
               "summary: 4 messages against records 405 to 408, 0 mismatches\n"},
      {"B", 0, "using records 5 to 404 of NEW\n"
               "summary: 400 messages against records 5 to 404, 0 mismatches\n"},
      {"C", 1, "no run of records of NEW holds a conversion of OLD: no 2 records in a row "
               "carry the keys of OLD's first 2 messages\n"
               "summary: 2 messages, 1 mismatch\n"},
      {"D", 1, "no run of records of NEW holds a conversion of OLD: no record carries the key "
               "of OLD's message\n"
               "summary: 1 message, 1 mismatch\n"},
      {"E", 0, "summary: 0 messages, 0 mismatches\n"},
  };
  for (const Row& r : rows) {
    Outcome o = run(kPktdump, {"verify", dir / r.old, dir / "NEW"});
    EXPECT_EQ(o.status, r.status) << r.old;
    EXPECT_EQ(o.out, r.out);
    EXPECT_EQ(o.err, "");
  }
}

TEST(DumpVerifyStop, AnOldPacketThatStopsAConversionCannotBeVerifiedWhole) {
  TempDir dir;
  write_old_packet(dir / "OLD", {message("A", "B", "one", {"x\x01"}),
                                 message("C", "D", "two", {"y\x01"})});
  OLDPOINTER past = message("E", "F", "three", {}).rec;
  past.WHERE = 1, past.RECORDS = 5;
  write_file(dir / "OLD.PTO", read_file(dir / "OLD.PTO") + encode(past));
  ASSERT_EQ(run(PKTCONV_PATH, {dir / "OLD", dir / "NEW"}).status, 100);

  Outcome o = run(kPktdump, {"verify", dir / "OLD", dir / "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            "using records 1 to 2 of NEW\n"
            "message 3: a conversion stops here with 100, as its line record 2 runs past the "
            "end of the old line file\n"
            "summary: 2 messages against records 1 to 2, 1 mismatch\n");
}

}  // namespace
}  // namespace pkt::test
