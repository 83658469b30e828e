// pktdump stats on a packet of known conferences, dates, authors and
// subjects: the same report from the old packet, from its conversion and
// from a database of it, in the pipe's form, in JSON and on a terminal.
#include <gtest/gtest.h>

#include <algorithm>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

// Six messages in two conferences: a conversation of three in GENERAL
// whose replies carry "Re:" and "RE: Re:" in any case, one subject of
// the same words in LOCAL (another conversation), a message with no real
// date, an author whose name is outside ASCII (u with diaeresis, 0x81 in
// code page 437).
std::vector<OldMessage> known_messages() {
  struct Row {
    const char* from;
    const char* conference;
    const char* subject;
    const char* date;
    std::vector<std::string> lines;
  } rows[] = {
      {"Alice Archer", "GENERAL", "Welcome", "03-14-94 09:26:52", {"hello\x01"}},
      {"Bob Baker", "GENERAL", "Re: Welcome", "03-15-94 18:02:10", {"hi\x01"}},
      {"M\x81ller", "GENERAL", "RE: re: welcome", "04-01-95 10:00:00", {"ok"}},
      {"Alice Archer", "GENERAL", "Plans", "04-02-95 11:00:00", {}},
      {"Alice Archer", "LOCAL", "Welcome", "12-01-94 08:00:00", {"x\x01", "y\x01"}},
      {"Bob Baker", "LOCAL", "For sale", "", {"abc"}},
  };
  std::vector<OldMessage> messages;
  for (const Row& r : rows) {
    OldMessage m = message(r.from, "All", r.subject, r.lines);
    m.rec.CONFERENCE.assign(r.conference);
    m.rec.DATE.assign(r.date);
    messages.push_back(m);
  }
  return messages;
}

constexpr std::string_view kReport =
    "total  6 messages  18 bytes  1994-03-14 09:26:52  1995-04-02 11:00:00  1 undated\n"
    "conference  \"GENERAL\"  4 messages  11 bytes  1994-03-14 09:26:52  1995-04-02 11:00:00\n"
    "conference  \"LOCAL\"  2 messages  7 bytes  1994-12-01 08:00:00  1994-12-01 08:00:00\n"
    "year  none  1 message  3 bytes\n"
    "year  1994  3 messages  13 bytes\n"
    "year  1995  2 messages  2 bytes\n"
    "author  \"Alice Archer\"  3 messages\n"
    "author  \"Bob Baker\"  2 messages\n"
    "author  \"M\xC3\xBCller\"  1 message\n"
    "conversation  \"GENERAL\"  \"Welcome\"  3 messages  1994-03-14 09:26:52  1995-04-01 10:00:00\n"
    "conversation  \"GENERAL\"  \"Plans\"  1 message  1995-04-02 11:00:00  1995-04-02 11:00:00\n"
    "conversation  \"LOCAL\"  \"For sale\"  1 message  none  none\n"
    "conversation  \"LOCAL\"  \"Welcome\"  1 message  1994-12-01 08:00:00  1994-12-01 08:00:00\n";

// Runs a program on a pseudo-terminal as its standard output and prints
// what it wrote, line ends as the terminal gives them (CR LF).
constexpr std::string_view kTerminalScript = R"(import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out = b''
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(status))
)";

class DumpStats : public ::testing::Test {
 protected:
  void SetUp() override { convert_into_new(dir, known_messages()); }
  TempDir dir;
};

TEST_F(DumpStats, OldPacketItsConversionAndItsDatabaseGiveOneReport) {
  std::vector<std::vector<std::string>> sources = {{dir / "OLD"}, {dir / "NEW"}};
  if (!kWindows) {
    ASSERT_EQ(run(kPktdump, {"export", "sqlite", dir / "archive.db", dir / "NEW"}).status, 0);
    sources.push_back({dir / "archive.db"});
  }
  for (const auto& source : sources) {
    SCOPED_TRACE(source[0]);
    std::vector<std::string> args = {"stats"};
    args.insert(args.end(), source.begin(), source.end());
    Outcome o = run(kPktdump, args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, kReport);
  }
}

TEST_F(DumpStats, MonthsJsonAndSeveralPackets) {
  Outcome o = run(kPktdump, {"stats", "--monthly", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("month  none  1 message  3 bytes\n"
                       "month  1994-03  2 messages  9 bytes\n"
                       "month  1994-12  1 message  4 bytes\n"
                       "month  1995-04  2 messages  2 bytes\n"),
            std::string::npos)
      << o.out;

  o = run(kPktdump, {"--json", "stats", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* line :
       {"{\"kind\":\"total\",\"messages\":6,\"bytes\":18,\"first\":\"1994-03-14 09:26:52\","
        "\"last\":\"1995-04-02 11:00:00\",\"undated\":1}\n",
        "{\"kind\":\"conference\",\"CONFERENCE\":\"LOCAL\",\"messages\":2,\"bytes\":7,"
        "\"first\":\"1994-12-01 08:00:00\",\"last\":\"1994-12-01 08:00:00\"}\n",
        "{\"kind\":\"year\",\"year\":null,\"messages\":1,\"bytes\":3}\n",
        "{\"kind\":\"year\",\"year\":1995,\"messages\":2,\"bytes\":2}\n",
        "{\"kind\":\"author\",\"INFO[1]\":\"M\xC3\xBCller\",\"messages\":1}\n",
        "\"CONFERENCE\":\"LOCAL\",\"SUBJECT\":\"For sale\",\"messages\":1,\"first\":null,"
        "\"last\":null}\n"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << o.out;
  }
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 13);

  // Packets are not matched against each other: the old packet and its
  // conversion count every message twice.
  o = run(kPktdump, {"stats", dir / "OLD", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("total  12 messages  36 bytes  ")) << o.out;
  EXPECT_NE(o.out.find("conversation  \"GENERAL\"  \"Welcome\"  6 messages"), std::string::npos);
}

// Eleven authors with 1 to 11 messages, each on a topic of their own, and
// a twelfth with 2 on the topic of the one with 1: the ten with the most
// are ranked, most first, equal counts by name (J before Z) or by subject
// (Topic 1 before Topic 3).
TEST(DumpStatsRanking, TenAuthorsAndTenConversationsWithTheMost) {
  TempDir dir;
  std::vector<OldMessage> messages;
  for (int a = 1; a <= 11; ++a) {
    const std::string name = "Author " + std::string(1, static_cast<char>('A' + 11 - a));
    for (int k = 0; k < a; ++k) {
      messages.push_back(message(name, "All", "Topic " + std::to_string(a % 11), {"x"}));
    }
  }
  for (int k = 0; k < 2; ++k) messages.push_back(message("Author Z", "All", "Topic 1", {"x"}));
  convert_into_new(dir, messages);
  Outcome o = run(kPktdump, {"stats", dir / "NEW"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::string authors, conversations;
  for (size_t at = 0; at < o.out.size();) {
    const size_t end = o.out.find('\n', at) + 1;
    const std::string line = o.out.substr(at, end - at);
    if (line.starts_with("author")) authors += line;
    if (line.starts_with("conversation")) conversations += line.substr(0, line.find(" messages"));
    at = end;
  }
  EXPECT_EQ(authors,
            "author  \"Author A\"  11 messages\nauthor  \"Author B\"  10 messages\n"
            "author  \"Author C\"  9 messages\nauthor  \"Author D\"  8 messages\n"
            "author  \"Author E\"  7 messages\nauthor  \"Author F\"  6 messages\n"
            "author  \"Author G\"  5 messages\nauthor  \"Author H\"  4 messages\n"
            "author  \"Author I\"  3 messages\nauthor  \"Author J\"  2 messages\n");
  // Topic 0 is the eleventh author's, Topic 1 has 1 + 2 messages.
  EXPECT_EQ(conversations,
            "conversation  \"GENERAL\"  \"Topic 0\"  11"
            "conversation  \"GENERAL\"  \"Topic 10\"  10"
            "conversation  \"GENERAL\"  \"Topic 9\"  9"
            "conversation  \"GENERAL\"  \"Topic 8\"  8"
            "conversation  \"GENERAL\"  \"Topic 7\"  7"
            "conversation  \"GENERAL\"  \"Topic 6\"  6"
            "conversation  \"GENERAL\"  \"Topic 5\"  5"
            "conversation  \"GENERAL\"  \"Topic 4\"  4"
            "conversation  \"GENERAL\"  \"Topic 1\"  3"
            "conversation  \"GENERAL\"  \"Topic 3\"  3");
}

#ifndef _WIN32  // needs a pseudo-terminal
TEST_F(DumpStats, ATerminalGetsTablesWithBars) {
  write_file(dir / "terminal.py", kTerminalScript);
  Outcome o = run("/usr/bin/env", {"python3", dir / "terminal.py", kPktdump, "stats", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  std::string shown;
  for (size_t at = 0; at < o.out.size(); ++at) {
    if (o.out.compare(at, 2, "\r\n") != 0) shown += o.out[at];
  }
  const std::string full30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\u2588";
    return s;
  }();
  const std::string full15 = full30.substr(0, full30.size() / 2);
  const std::string full10 = full30.substr(0, full30.size() / 3);
  EXPECT_EQ(shown,
            "6 messages, 18 bytes, 1994-03-14 09:26:52 to 1995-04-02 11:00:00, 1 undated\n"
            "\n"
            "Conference  Messages  Bytes  First       Last\n"
            "GENERAL            4     11  1994-03-14  1995-04-02  " + full30 + "\n"
            "LOCAL              2      7  1994-12-01  1994-12-01  " + full15 + "\n"
            "\n"
            "Year     Messages  Bytes\n"
            "undated         1      3  " + full10 + "\n"
            "1994            3     13  " + full30 + "\n"
            "1995            2      2  " + full30.substr(0, full30.size() * 2 / 3) + "\n"
            "\n"
            "Most active authors  Messages\n"
            "Alice Archer                3  " + full30 + "\n"
            "Bob Baker                   2  " + full30.substr(0, full30.size() * 2 / 3) + "\n"
            "M\xC3\xBCller                      1  " + full10 + "\n"
            "\n"
            "Longest conversations  Conference  Messages  First       Last\n"
            "Welcome                GENERAL            3  1994-03-14  1995-04-01  " + full30 + "\n"
            "Plans                  GENERAL            1  1995-04-02  1995-04-02  " + full10 + "\n"
            "For sale               LOCAL              1  -           -           " + full10 + "\n"
            "Welcome                LOCAL              1  1994-12-01  1994-12-01  " + full10 + "\n");
}
#endif

// A message that cannot be read is left out and reported as export
// reports it; the others are counted.
TEST_F(DumpStats, AnUnreadableMessageIsReportedAndLeftOut) {
  std::string pld = read_file(dir / "NEW.PLD");
  const int32_t second = read_new_pointers(dir / "NEW.PLP")[1].WHERE;
  pld.replace(static_cast<size_t>(second), 2, "\xFF\x04");  // 255 and 4: no item
  write_file(dir / "NEW.PLD", pld);
  Outcome o = run(kPktdump, {"stats", dir / "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, shown(dir / "NEW.PLD") + ":" + std::to_string(second) +
                       ": message 2: the body does not decode: 255 followed by 4 (byte 0 of "
                       "the body)\n");
  EXPECT_TRUE(o.out.starts_with("total  5 messages  15 bytes  ")) << o.out;
  EXPECT_NE(o.out.find("author  \"Bob Baker\"  1 message\n"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace pkt::test
