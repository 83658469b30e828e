// pktdump check on new packets made by pktconv and on hand-made packets,
// new and old, each malformed in one way, annotated byte by byte.
#include <gtest/gtest.h>

#include "dump_fixtures.h"
#include "platform/file.h"

namespace pkt::test {
namespace {

std::vector<OldMessage> three_messages() {
  return {message("A", "B", "one", {"first\x01"}),
          message("C", "D", "two", {"second   \x01", "more"}),
          message("E", "F", "three", {})};
}

// A fresh conversion of three_messages gives a pointer file with nothing to report, so check exits
// 0 and prints only the summary line, with nothing on standard error.
TEST(DumpCheck, FreshConversionIsClean) {
  TempDir dir;
  convert_into_new(dir, three_messages());
  Outcome o = run(kPktdump, {"check", dir / "NEW"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "summary: 3 messages, 0 problems, 0 duplicates\n");
  EXPECT_EQ(o.err, "");
}

// Converting the same old packet twice repeats every message: reported,
// named by the message it repeats, but no damage.
TEST(DumpCheck, DuplicatesAreReportedButLeaveStatusZero) {
  TempDir dir;
  convert_into_new(dir, three_messages());
  // pktconv into an existing NEW appends, so messages 4 to 6 repeat messages 1 to 3; the
  // conversion must succeed for the offsets below to hold.
  ASSERT_EQ(run(PKTCONV_PATH, {dir / "OLD", dir / "NEW"}).status, 0);
  // Expected lines start with the pointer file's path as shown() renders it, followed by the byte
  // offset of the record: with 192-byte records, message 4 starts at 3 * 192 = 576.
  const std::string plp = shown(dir / "NEW.PLP");
  Outcome o = run(kPktdump, {"check", dir / "NEW"});
  // Duplicates are counted apart from problems and do not raise the exit status.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            plp + ":576: message 4: repeats message 1: the same key, header fields and body\n" +
            plp + ":768: message 5: repeats message 2: the same key, header fields and body\n" +
            plp + ":960: message 6: repeats message 3: the same key, header fields and body\n"
            "summary: 6 messages, 0 problems, 3 duplicates\n");

  // With --json each report is one object per line; only the first duplicate and the closing
  // summary object are checked, and the summary carries a duplicates count.
  o = run(kPktdump, {"check", "--json", dir / "NEW"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.starts_with(
      "{\"kind\":\"duplicate\",\"file\":\"" + json_path(dir / "NEW.PLP") +
      "\",\"offset\":576,\"message\":4,\"text\":\"repeats message 1: the same key, header "
      "fields and body\",\"repeats\":1}\n"))
      << o.out;
  EXPECT_TRUE(o.out.ends_with(
      "{\"kind\":\"summary\",\"messages\":6,\"problems\":0,\"duplicates\":3}\n"))
      << o.out;
}

// Each row writes a hand-made new pointer file (.PLP) and body file (.PLD), runs check on them,
// and compares the report and exit status.
TEST(DumpCheck, ReportsEachProblemOfANewPacketWithItsOffset) {
  // WHERE is the body's byte offset in the body file and RECORDS its length, as the "body past the
  // end" row shows: WHERE 2, RECORDS 10 gives "the body of 10 bytes at 2".
  const POLDPTRRCD ok = new_record(0, 3);  // body "hi\x01"
  // Takes the record by value, so ok itself is never changed; each row starts from the same good
  // record.
  auto with = [](POLDPTRRCD rec, auto change) {
    change(rec);
    return encode_new(rec);
  };
  std::string overlong = encode_new(ok);
  // Byte 64 of an encoded record is where check reports SUBJECT's length byte; 200 exceeds its
  // capacity of 40.
  overlong[64] = static_cast<char>(200);  // SUBJECT's length byte, capacity 40

  struct Row {
    // Names the row in any failure message.
    const char* what;
    // Raw bytes of the pointer file and the body file, written as they stand.
    std::string plp, pld;
    // P stands for the pointer file's name, D for the body file's.
    std::string out;
    // 0 when there are only notes and duplicates, 1 once any problem is counted.
    int status;
  } rows[] = {
      {"well formed", encode_new(ok) + with(ok, [](auto& r) { r.WHERE = 3; }), "hi\x01hi\x02",
       "summary: 2 messages, 0 problems, 0 duplicates\n", 0},
      {"trailing fragment", encode_new(ok) + std::string(50, '\x77'), "hi\x01",
       "P:192: message 2: a trailing fragment of 50 bytes, not a whole record; the next run "
       "into the packet writes over it (no damage)\n"
       "summary: 1 message, 0 problems, 0 duplicates\n", 0},
      {"negative WHERE and RECORDS",
       with(ok, [](auto& r) { r.WHERE = -5, r.RECORDS = -1; }), "",
       "P:156: message 1: WHERE is negative (-5)\n"
       "P:152: message 1: RECORDS is negative (-1)\n"
       "summary: 1 message, 2 problems, 0 duplicates\n", 1},
      {"body past the end", with(ok, [](auto& r) { r.WHERE = 2, r.RECORDS = 10; }), "abcde",
       "D:2: message 1: the body of 10 bytes at 2 reaches past the end of the body file "
       "(5 bytes)\n"
       "summary: 1 message, 1 problem, 0 duplicates\n", 1},
      {"largest WHERE and RECORDS",
       with(ok, [](auto& r) { r.WHERE = r.RECORDS = 0x7FFFFFFF; }), "abcde",
       "D:2147483647: message 1: the body of 2147483647 bytes at 2147483647 reaches past "
       "the end of the body file (5 bytes)\n"
       "summary: 1 message, 1 problem, 0 duplicates\n", 1},
      // ok FF: the body ends right after a 255, at file offset 2 + 2.
      {"ends after a 255", encode_new(new_record(0, 2)) + encode_new(new_record(2, 3)),
       "ok" "ab\xFF",
       "D:4: message 2: the body does not decode: body ends right after a 255 "
       "(byte 2 of the body)\n"
       "summary: 2 messages, 1 problem, 0 duplicates\n", 1},
      // a FF 04 z: neither a tag code nor a run code.
      {"255 and 4", encode_new(new_record(0, 4)), "a\xFF\x04z",
       "D:1: message 1: the body does not decode: 255 followed by 4 (byte 1 of the body)\n"
       "summary: 1 message, 1 problem, 0 duplicates\n", 1},
      // FF 07: a run of seven, its character cut off.
      {"cut run code", encode_new(new_record(0, 2)), "\xFF\x07",
       "D:0: message 1: the body does not decode: run code cut off by the end of the body "
       "(byte 0 of the body)\n"
       "summary: 1 message, 1 problem, 0 duplicates\n", 1},
      {"THRDID unlike KEYCRC", with(ok, [](auto& r) { r.THRDID = 1; }), "hi\x01",
       "P:177: message 1: THRDID 0x00000001 is unlike KEYCRC 0x12345678\n"
       "summary: 1 message, 1 problem, 0 duplicates\n", 1},
      {"length above capacity", overlong, "hi\x01",
       "P:64: message 1: SUBJECT has the length byte 200, above its capacity 40\n"
       "summary: 1 message, 1 problem, 0 duplicates\n", 1},
      {"zero records", encode_new(ok) + std::string(2 * POLDPTRRCD_SIZE, '\0'), "hi\x01",
       "P:192: message 2: the record is all zero bytes (a write that never reached the "
       "disk)\n"
       "P:384: message 3: the record is all zero bytes (a write that never reached the "
       "disk)\n"
       "summary: 3 messages, 2 problems, 0 duplicates\n", 1},
      {"duplicate", encode_new(ok) + with(ok, [](auto& r) { r.WHERE = 3; }), "hi\x01hi\x01",
       "P:192: message 2: repeats message 1: the same key, header fields and body\n"
       "summary: 2 messages, 0 problems, 1 duplicate\n", 0},
  };
  // A fresh TempDir for each row keeps one row's files from leaking into the next.
  for (const Row& r : rows) {
    TempDir dir;
    write_file(dir / "NEW.PLP", r.plp);
    write_file(dir / "NEW.PLD", r.pld);
    std::string want;
    // Every row's out ends with a line end, so each find lands on one and the loop walks whole
    // lines.
    for (size_t at = 0; at < r.out.size();) {
      const size_t end = r.out.find('\n', at) + 1;
      const std::string line = r.out.substr(at, end - at);
      // Summary lines start with 's' and pass unchanged; for example "P:192: message 2: ..."
      // becomes "<shown NEW.PLP>:192: message 2: ...".
      if (line[0] == 'P' || line[0] == 'D') {
        want += shown(dir / (line[0] == 'P' ? "NEW.PLP" : "NEW.PLD")) + line.substr(1);
      } else {
        want += line;
      }
      at = end;
    }
    // Only standard output and the status are compared; standard error is not checked here.
    Outcome o = run(kPktdump, {"check", dir / "NEW"});
    EXPECT_EQ(o.out, want) << r.what;
    EXPECT_EQ(o.status, r.status) << r.what;
  }
}

TEST(DumpCheck, ReportsWhatTheConverterWouldMeetInAnOldPacket) {
  // Old packet whose line file and pointer file each hold both whole records and a trailing
  // fragment.
  TempDir dir;
  // Line records 0 and 1, then a fragment of 7 bytes.
  std::string line1 = encode_line("second");
  // Line record 1 gets a length byte of 200, above the 127 a record holds.
  line1[0] = static_cast<char>(200);  // length byte above the 127 a record holds
  // With 128-byte line records, record 1 starts at 128 and the 7-byte "partial" fragment at 256.
  write_file(dir / "OLD.DTO", encode_line("first\x01") + line1 + "partial");
  OLDPOINTER good = message("A", "B", "S", {}).rec;
  // Message 1 uses line records 0 and 1, both whole.
  good.WHERE = 0, good.RECORDS = 2;
  OLDPOINTER past = good;
  past.WHERE = 1, past.RECORDS = 3;  // line records 1 to 3: 2 is the fragment
  // Messages 2 and 3 share the same pointer, so each one reports line record 1 and the overrun
  // separately.
  std::string pto = encode(good) + encode(past) + encode(past);
  // The first byte of the first pointer record, INFO[1]'s length byte, becomes 31, one above its
  // capacity.
  pto[0] = 31;  // INFO[1]'s length byte, capacity 30
  // Ten zero bytes after three 205-byte pointer records make a fragment at 3 * 205 = 615, reported
  // as message 4.
  write_file(dir / "OLD.PTO", pto + std::string(10, '\0'));

  const std::string p = shown(dir / "OLD.PTO"), d = shown(dir / "OLD.DTO");
  Outcome o = run(kPktdump, {"check", dir / "OLD"});
  // In an old packet a fragment or an overrun is a problem, so the status is 1.
  EXPECT_EQ(o.status, 1);
  // Problems are listed per message in check order, not sorted by file or offset; only message 2,
  // the first that runs past the end, carries "a conversion stops here with 100". The summary
  // gives no duplicate count and instead names the message where a conversion stops: 8 problem
  // lines, 3 messages.
  EXPECT_EQ(o.out,
            p + ":0: message 1: INFO[1] has the length byte 31, above its capacity 30\n" +
            d + ":128: message 1: line record 1 has the length byte 200, above its capacity 127\n" +
            d + ":128: message 2: line record 1 has the length byte 200, above its capacity 127\n" +
            d + ":256: message 2: line records 1 to 3 run past the end of the line file, which "
                "holds 2 whole line records; a conversion stops here with 100\n" +
            d + ":128: message 3: line record 1 has the length byte 200, above its capacity 127\n" +
            d + ":256: message 3: line records 1 to 3 run past the end of the line file, which "
                "holds 2 whole line records\n" +
            p + ":615: message 4: a trailing fragment of 10 bytes, not a whole record\n" +
            d + ":256: a trailing fragment of 7 bytes, not a whole line record\n"
            "summary: 3 messages, 8 problems; a conversion stops at message 2 with 100\n");

  // And pktconv does stop there.
  Outcome conv = run(PKTCONV_PATH, {dir / "OLD", dir / "NEW"});
  // pktconv does stop with the status check predicted.
  EXPECT_EQ(conv.status, 100);
  // pktconv's standard error ends with 1 and 2, each followed by a carriage return, and nothing
  // after.
  EXPECT_TRUE(conv.err.ends_with("1\r2\r")) << conv.err;

  o = run(kPktdump, {"check", "--json", dir / "OLD"});
  // In JSON the overrun has its own kind and a stops_conversion flag.
  EXPECT_NE(o.out.find("{\"kind\":\"lines-past-end\",\"file\":\"" + json_path(dir / "OLD.DTO") +
                       "\",\"offset\":256,\"message\":2,\"text\":\"line records 1 to 3 run past "
                       "the end of the line file, which holds 2 whole line records; a conversion "
                       "stops here with 100\",\"stops_conversion\":true}\n"),
            std::string::npos)
      << o.out;
  // The old-packet summary object carries stops_at in place of duplicates.
  EXPECT_TRUE(o.out.ends_with("{\"kind\":\"summary\",\"messages\":3,\"problems\":8,\"stops_at\":2}\n"))
      << o.out;
}

// A new pointer file's trailing fragment is a record a run is appending
// (the run holds the file's lock) or what a stopped run left, which the
// next run writes over: a note in either form, not damage.
TEST(DumpCheck, NewPacketFragmentIsANoteWhetherARunIsAppendingOrNot) {
  TempDir dir;
  convert_into_new(dir, three_messages());
  // Sixty-four bytes after three 192-byte records form a fragment at 576, message 4.
  write_file(dir / "NEW.PLP", read_file(dir / "NEW.PLP") + std::string(64, 'x'));
  // at.substr(17) later drops ":576: " (6 characters) and "message 4: " (11), leaving the text
  // that the JSON object carries.
  const std::string at = ":576: message 4: a trailing fragment of 64 bytes, not a whole record; ";
  const struct {
    bool locked;
    std::string note;
  } rows[] = {
      {false, "the next run into the packet writes over it (no damage)"},
      {true, "a run is appending to the packet (no damage)"},
  };
  // The unlocked row runs first, so no lock is held yet when its check runs.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.locked);
    // The converter's own lock, taken as it takes it.
    File writer;
    if (row.locked) {
      // Both calls are asserted to return false, and taken must then report that the exclusive
      // lock was obtained.
      ASSERT_FALSE(open_existing(dir / "NEW.PLP", Access::kReadWrite, writer));
      bool taken = false;
      ASSERT_FALSE(try_lock_exclusive(writer, taken));
      ASSERT_TRUE(taken);
    }
    // Check tells the two cases apart only by whether the pointer file is locked; the fragment is
    // a note either way and leaves status 0.
    Outcome o = run(kPktdump, {"check", dir / "NEW"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, shown(dir / "NEW.PLP") + at + row.note +
                         "\nsummary: 3 messages, 0 problems, 0 duplicates\n");
    o = run(kPktdump, {"check", "--json", dir / "NEW"});
    EXPECT_EQ(o.status, 0);
    // The JSON object marks the fragment as a note and tells in appending whether the lock was
    // held.
    EXPECT_EQ(o.out, "{\"kind\":\"pointer-fragment\",\"file\":\"" + json_path(dir / "NEW.PLP") +
                         "\",\"offset\":576,\"message\":4,\"text\":\"" + at.substr(17) +
                         row.note + "\",\"note\":true,\"appending\":" +
                         (row.locked ? "true" : "false") +
                         "}\n{\"kind\":\"summary\",\"messages\":3,\"problems\":0,"
                         "\"duplicates\":0}\n");
  }
}

// Unlike a new packet's fragment, an old packet's trailing fragment is a problem with status 1:
// "tail" follows one 205-byte record, so it sits at offset 205 as message 2.
TEST(DumpCheck, OldPacketFragmentIsWhereAConversionStops) {
  TempDir dir;
  write_old_packet(dir / "OLD", {message("A", "B", "S", {"x"})});
  write_file(dir / "OLD.PTO", read_file(dir / "OLD.PTO") + "tail");
  Outcome o = run(kPktdump, {"check", dir / "OLD"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, shown(dir / "OLD.PTO") +
                       ":205: message 2: a trailing fragment of 4 bytes, not a whole record; a "
                       "conversion stops here with 100\n"
                       "summary: 1 message, 1 problem; a conversion stops at message 2 with 100\n");
}

}  // namespace
}  // namespace pkt::test
