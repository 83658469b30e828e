// pktdump list and show on packets that pktconv made from fixtures, and on
// the old packets themselves.
#include <gtest/gtest.h>

#include <sstream>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

// Two messages: one with a quote in its subject, code page 437 letters, a
// character 255, an escape byte and a tag; one without lines, with a date
// text that is no real date.
std::vector<OldMessage> fixture() {
  OldMessage first = message("Alice", "Bob", "Say \"hi\"",
                             {"Hello\x01", "  caf\x82 \xFF ok   \x01", "esc\x1B!\x01",
                              "\xFE Kipwel"});
  // The two node fields are shown one-based, as NODE[1] and NODE[2], in both the old and the
  // converted packet.
  first.rec.NODE[0].assign("N1");
  first.rec.NODE[1].assign("HUB");
  // The old packet reports this as STATUS 4 PRIVATE; the converted one reports 36 with ROUTED
  // added, so the tests check both values.
  first.rec.STATUS = PRIVATE;
  // The third INFO field appears only in the old packet's show, as INFO[3]; the converted show and
  // list stop at INFO[2].
  first.rec.INFO[2].assign("third");
  // ORGD appears only in the old message's show; the converted message has no such line.
  first.rec.ORGD = -7;
  // An empty recipient and no lines give "0 bytes" in the converted list and "0 lines" in the old
  // list.
  OldMessage second = message("Carl", "", "Empty", {});
  // This text does not parse as a date. The converted packet shows only the raw value 0x37F7F000
  // with a JSON date of null, while the old list quotes the text as stored.
  second.rec.DATE.assign("1-5-93 8:30:00");
  return {first, second};
}

class DumpListShow : public ::testing::Test {
 protected:
  // Each test gets fresh NEW and OLD packets in its own directory; records keeps NEW's pointer
  // records so that key texts can be built from KEYCRC.
  void SetUp() override {
    convert_into_new(dir, fixture());
    records = read_new_pointers(dir / "NEW.PLP");
    // A failed ASSERT in SetUp stops the test before any body runs, so records[0] and records[1]
    // can be indexed freely.
    ASSERT_EQ(records.size(), 2u);
  }
  // Running inside dir lets the tests name packets by their bare names, NEW and OLD.
  Outcome dump(std::vector<std::string> args) {
    return run(kPktdump, args, {.cwd = dir.path});
  }
  TempDir dir;
  std::vector<POLDPTRRCD> records;
};

TEST_F(DumpListShow, ListsOneLinePerMessage) {
  Outcome o = dump({"list", "NEW"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  // Message 1 counts 27 bytes of text after conversion, against 4 lines in the old list. Message
  // 2's text therefore starts where message 1's ends, at WHERE 27 in the JSON show.
  EXPECT_EQ(o.out,
            "1  1993-12-31 23:59:58  \"Alice\"  \"Bob\"  \"Say \\\"hi\\\"\"  \"GENERAL\"  "
            "PRIVATE,ROUTED  27 bytes\n"
            "2  0x37F7F000  \"Carl\"  \"\"  \"Empty\"  \"GENERAL\"  NOSTATUS  0 bytes\n");

  // JSON list gives both the raw DATE value and its decoding, and STATUS both as a number and as
  // flag names.
  o = dump({"list", "--json", "NEW"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "{\"message\":1,\"DATE\":\"0x1B9FBF7D\",\"date\":\"1993-12-31 23:59:58\","
            "\"INFO[1]\":\"Alice\",\"INFO[2]\":\"Bob\",\"SUBJECT\":\"Say \\\"hi\\\"\","
            "\"CONFERENCE\":\"GENERAL\",\"STATUS\":36,\"flags\":[\"PRIVATE\",\"ROUTED\"],"
            "\"RECORDS\":27}\n"
            "{\"message\":2,\"DATE\":\"0x37F7F000\",\"date\":null,\"INFO[1]\":\"Carl\","
            "\"INFO[2]\":\"\",\"SUBJECT\":\"Empty\",\"CONFERENCE\":\"GENERAL\",\"STATUS\":0,"
            "\"flags\":[],\"RECORDS\":0}\n");
}

TEST_F(DumpListShow, ListsAnOldPacketWithItsDateTexts) {
  Outcome o = dump({"list", "OLD"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "1  1993-12-31 23:59:58  \"Alice\"  \"Bob\"  \"Say \\\"hi\\\"\"  \"GENERAL\"  "
            "PRIVATE  4 lines\n"
            "2  \"1-5-93 8:30:00\"  \"Carl\"  \"\"  \"Empty\"  \"GENERAL\"  NOSTATUS  0 lines\n");
}

TEST_F(DumpListShow, ShowsEveryFieldAndTheTextInUtf8) {
  // THRDID and KEYCRC print the same key text, so one string serves for both lines.
  const std::string key = key_text(records[0].KEYCRC);
  Outcome o = dump({"show", "NEW", "1"});
  EXPECT_EQ(o.status, 0);
  // Conversion turns the \x01 line ends into newlines and drops the trailing blanks (compare the
  // old show below). Show writes an ESC byte as the four characters \x1B.
  EXPECT_EQ(o.out,
            "message 1\n"
            "INFO[1]: \"Alice\"\n"
            "INFO[2]: \"Bob\"\n"
            "SUBJECT: \"Say \\\"hi\\\"\"\n"
            "DATE: 1993-12-31 23:59:58 (0x1B9FBF7D)\n"
            "NODE[1]: \"N1\"\n"
            "NODE[2]: \"HUB\"\n"
            "NODE[3]: \"\"\n"
            "CONFERENCE: \"GENERAL\"\n"
            "RECORDS: 27\n"
            "WHERE: 0\n"
            "EXTRA: \"\"\n"
            "STATUS: 36 PRIVATE,ROUTED\n"
            "THRDID: " + key + "\n"
            "KEYCRC: " + key + "\n"
            "RESERVED: 00 00 00 00 00 00 00\n"
            "text:\n"
            "Hello\n"
            "  caf\xC3\xA9   ok\n"   // 0x82 is e acute; 255 became a blank
            "esc\\x1B!\n"
            "\xE2\x96\xA0 Kipwel\n"  // the tag expanded; a line end added
            "end of message 1\n");
}

TEST_F(DumpListShow, RawShowWritesTheBytesAsTheyAre) {
  Outcome o = dump({"show", "--raw", "NEW", "1"});
  EXPECT_EQ(o.status, 0);
  // Only the text part is compared, since the field lines are the same as in the plain show.
  const size_t text = o.out.find("text:\n");
  ASSERT_NE(text, std::string::npos);
  EXPECT_EQ(o.out.substr(text),
            "text:\nHello\n  caf\x82   ok\nesc\x1B!\n\xFE Kipwel\nend of message 1\n");
}

TEST_F(DumpListShow, ShowsJsonWithTheExactText) {
  const std::string key = key_text(records[1].KEYCRC);
  // Numbers are shown in the order given: message 2's object comes first, then message 1's.
  Outcome o = dump({"show", "--json", "NEW", "2", "1"});
  EXPECT_EQ(o.status, 0);
  // The first line of output is message 2's object; message 1's is found anywhere after it.
  const size_t second = o.out.find('\n');
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(o.out.substr(0, second + 1),
            "{\"message\":2,\"INFO[1]\":\"Carl\",\"INFO[2]\":\"\",\"SUBJECT\":\"Empty\","
            "\"DATE\":\"0x37F7F000\",\"date\":null,\"NODE[1]\":\"\",\"NODE[2]\":\"\","
            "\"NODE[3]\":\"\",\"CONFERENCE\":\"GENERAL\",\"RECORDS\":0,\"WHERE\":27,"
            "\"EXTRA\":\"\",\"STATUS\":0,\"flags\":[],\"THRDID\":\"" + key +
            "\",\"KEYCRC\":\"" + key + "\",\"RESERVED\":\"00000000000000\",\"text\":\"\"}\n");
  EXPECT_NE(o.out.find(",\"text\":\"Hello\\u0001  caf\xC3\xA9   ok\\u0001esc\\u001B!\\u0001"
                       "\xE2\x96\xA0 Kipwel\"}\n"),
            std::string::npos)
      << o.out;
}

TEST_F(DumpListShow, ShowsAnOldMessageWithItsLines) {
  Outcome o = dump({"show", "OLD", "1"});
  EXPECT_EQ(o.status, 0);
  // The old show adds INFO[3], LOCKED and ORGD, leaves out THRDID, KEYCRC and RESERVED, and gives
  // the date text first with its reading in brackets.
  EXPECT_EQ(o.out,
            "message 1\n"
            "INFO[1]: \"Alice\"\n"
            "INFO[2]: \"Bob\"\n"
            "INFO[3]: \"third\"\n"
            "SUBJECT: \"Say \\\"hi\\\"\"\n"
            "DATE: \"12-31-93 23:59:58\" (1993-12-31 23:59:58)\n"
            "NODE[1]: \"N1\"\n"
            "NODE[2]: \"HUB\"\n"
            "NODE[3]: \"\"\n"
            "CONFERENCE: \"GENERAL\"\n"
            "RECORDS: 4\n"
            "WHERE: 0\n"
            "EXTRA: \"\"\n"
            "STATUS: 4 PRIVATE\n"
            "LOCKED: 0\n"
            "ORGD: -7\n"
            "text:\n"
            "Hello\n"
            "  caf\xC3\xA9 \xC2\xA0 ok   \n"  // as stored: 255 and the blanks
            "esc\\x1B!\n"
            "\xE2\x96\xA0 Kipwel\n"
            "end of message 1\n");
}

TEST_F(DumpListShow, AllMessagesByDefaultAndANumberPastTheLast) {
  // With no numbers every message is shown, with an empty line between them.
  Outcome all = dump({"show", "NEW"});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("end of message 1\n\nmessage 2\n"), std::string::npos);
  EXPECT_TRUE(all.out.ends_with("text:\nend of message 2\n")) << all.out;

  Outcome o = dump({"show", "NEW", "2", "3"});
  EXPECT_EQ(o.status, 1);
  // The offsets in problems are where the missing record would start, at 192 bytes per record:
  // message 3 gives 2 × 192 = 384, message 9 gives 8 × 192 = 1536, and message 10 below gives 9 ×
  // 192 = 1728.
  EXPECT_TRUE(o.out.ends_with("end of message 2\n\n" + shown(dir / "NEW.PLP") +
                              ":384: message 3: no such message; the packet holds 2 messages\n"))
      << o.out;
  o = dump({"show", "--json", "NEW", "9"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "{\"message\":9,\"problems\":[{\"kind\":\"no-such-message\",\"file\":\"" +
                       json_path(dir / "NEW.PLP") +
                       "\",\"offset\":1536,\"message\":9,\"text\":\"no such message; "
                       "the packet holds 2 messages\"}]}\n");
}

// A conversation whose replies quote what they answer, out of order in
// the packet, and a conversation of its own between them: Cees (3) quotes
// Bert (4), who quotes Anna (1); Dirk (5) quotes nothing and answers the
// first message.
std::vector<OldMessage> conversations() {
  const auto dated = [](std::string_view date, std::string_view from, std::string_view subject,
                        std::vector<std::string> lines) {
    // \x01 ends each line in the old packet's text, as in the first fixture.
    for (std::string& line : lines) line += '\x01';
    OldMessage m = message(from, "All", subject, std::move(lines));
    m.rec.DATE.assign(date);
    return m;
  };
  // The packet order is Anna 1, Eva 2, Cees 3, Bert 4, Dirk 5. Cees is dated after Bert although
  // he comes before him in the packet.
  return {
      dated("04-01-94 09:00:00", "Anna Bakker", "Trees", {"Oak trees grow slowly in the north."}),
      dated("04-01-94 10:00:00", "Eva Jansen", "Other", {"Nothing to do with trees."}),
      dated("04-04-94 09:00:00", "Cees Smit", "Re: Trees",
            {" BV> Mine grew fast in the south.", "Which kind was it?"}),
      dated("04-02-94 09:00:00", "Bert Visser", "Re: Trees",
            {" AB> Oak trees grow slowly in the north.", "Mine grew fast in the south."}),
      dated("04-03-94 09:00:00", "Dirk Groen", "Re: Trees", {"What about birches?"}),
  };
}

// Each line's number after its indentation, as "N" and a dot for each
// level.
std::string tree_of(const std::string& listed) {
  std::string out;
  std::istringstream in(listed);
  for (std::string line; std::getline(in, line);) {
    // Indentation is two blanks per level. For example, "    3  ..." has four blanks and yields
    // "..3 ".
    const size_t blanks = line.find_first_not_of(' ');
    out += std::string(blanks / 2, '.') + line.substr(blanks, line.find(' ', blanks) - blanks) + " ";
  }
  return out;
}

TEST(DumpTree, ListAndShowDrawEachConversationAsATree) {
  TempDir dir;
  write_old_packet(dir / "OLD", conversations());
  const auto dump = [&](std::vector<std::string> args) {
    return run(kPktdump, args, {.cwd = dir.path});
  };
  Outcome o = dump({"list", "--tree", "OLD"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Message 1 is the root; 4 quotes 1, 3 quotes 4, and 5 answers 1 without quoting. Message 2 is a
  // tree of its own.
  EXPECT_EQ(tree_of(o.out), "1 .4 ..3 .5 2 ");
  // The lines are list's own, indented.
  const Outcome flat = dump({"list", "OLD"});
  std::istringstream lines(flat.out);
  std::string line;
  // The third flat line is message 3's, which sits two levels deep in the tree, so it appears
  // there after four blanks.
  for (int n = 0; n < 3; ++n) std::getline(lines, line);
  EXPECT_NE(o.out.find("\n    " + line + "\n"), std::string::npos) << o.out;
  // A part of the messages keeps their places in the trees.
  o = dump({"list", "--tree", "--since", "1994-04-02", "OLD"});
  EXPECT_EQ(tree_of(o.out), ".4 ..3 .5 ");

  // show: the messages asked for in tree order, each indented whole, the
  // line between them empty; a number past the last after them.
  o = dump({"show", "--tree", "OLD", "5", "3", "1", "9"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(o.out.starts_with("message 1\nINFO[1]: \"Anna Bakker\"\n")) << o.out;
  EXPECT_NE(o.out.find("end of message 1\n\n    message 3\n    INFO[1]: \"Cees Smit\"\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("    text:\n     BV> Mine grew fast in the south.\n"
                       "    Which kind was it?\n    end of message 3\n\n  message 5\n"),
            std::string::npos)
      << o.out;
  // For the old packet the problem names OLD.PTO, not a .PLP file.
  EXPECT_NE(o.out.find("end of message 5\n\n" + shown(dir / "OLD.PTO")), std::string::npos)
      << o.out;
}

// Which messages show writes for numbers and ranges, in order, as "N" for
// a message shown and "!N" for a no-such-message problem.
TEST(DumpShowRanges, NumbersAndRangesInTheOrderGiven) {
  TempDir dir;
  std::vector<OldMessage> five;
  // The subjects 1 to 5 match the message numbers.
  for (int i = 1; i <= 5; ++i) five.push_back(message("A", "B", std::to_string(i), {}));
  convert_into_new(dir, five);
  auto trace = [](const std::string& out) {
    std::string t;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // Problem lines end their message part with ": no such message"; the number is read back
      // from the ": message " just before it.
      const size_t missing = line.find(": no such message");
      if (line.starts_with("message ")) {
        // Offset 8 skips "message ", leaving the number.
        t.append(" ").append(line, 8);
      } else if (missing != std::string::npos) {
        // 10 is the length of ": message ".
        const size_t at = line.rfind(": message ", missing) + 10;
        t.append(" !").append(line, at, missing - at);
      }
    }
    // This drops the blank in front of the first entry; an empty trace stays empty.
    return t.substr(t.empty() ? 0 : 1);
  };
  struct Row {
    std::vector<std::string> numbers;
    std::string shown;
  } rows[] = {
      {{}, "1 2 3 4 5"},
      {{"2-4"}, "2 3 4"},
      {{"4-"}, "4 5"},
      {{"5-", "1"}, "5 1"},
      {{"3", "2-3", "1-1"}, "3 2 3 1"},
      {{"4-7"}, "4 5 !6"},
      {{"6-"}, "!6"},
      {{"10-", "2"}, "!10 2"},
      {{"1-1000000000000000"}, "1 2 3 4 5 !6"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = {"show", dir / "NEW"};
    args.insert(args.end(), r.numbers.begin(), r.numbers.end());
    Outcome o = run(kPktdump, args);
    EXPECT_EQ(trace(o.out), r.shown) << o.out;
    // Status 1 goes with any problem and status 0 with none.
    EXPECT_EQ(o.status, r.shown.find('!') == std::string::npos ? 0 : 1) << r.shown;
  }

  Outcome o = run(kPktdump, {"show", dir / "NEW", "10-"});
  EXPECT_EQ(o.out, shown(dir / "NEW.PLP") +
                       ":1728: message 10: no such message; the packet holds 5 messages\n");
  // --json is accepted before the subcommand too. The problem object follows message 5's object on
  // the next line.
  o = run(kPktdump, {"--json", "show", dir / "NEW", "5-6"});
  EXPECT_NE(o.out.find("}\n{\"message\":6,\"problems\":[{\"kind\":\"no-such-message\""),
            std::string::npos)
      << o.out;
}

TEST(DumpSample, ListsTheConvertedSample) {
  TempDir dir;
  ASSERT_EQ(run(PKTCONV_PATH, {std::string(EXAMPLES_DIR) + "/SAMPLE", dir / "NEW"}).status, 0);
  Outcome o = run(kPktdump, {"list", dir / "NEW"});
  EXPECT_EQ(o.status, 0);
  // Six newlines mean six messages listed, one line each.
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 6);
  EXPECT_TRUE(o.out.starts_with("1  1994-03-14 09:26:52  \"Alice Archer\"  \"All\"  "
                                "\"Welcome to the archive\"  \"GENERAL\"  NOSTATUS  215 bytes\n"))
      << o.out;
}

}  // namespace
}  // namespace pkt::test
