// A part of the packets: --conference, --since and --until for list, show
// and every export form, and export --per-conference, on the known
// messages. Python's mailbox reads the folders back (POSIX only).
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_fixture.h"

namespace pkt::test {
namespace {

// The number of the message whose synthetic address has this local part.
int number_of_address(const std::string& local) {
  for (size_t i = 0; i < std::size(kKnown); ++i) {
    std::string name = kKnown[i].from;
    for (char& c : name) c = c == ' ' ? '.' : static_cast<char>(std::tolower(c));
    if (local == name) return static_cast<int>(i + 1);
  }
  return local == "zoe.zorn" ? 8 : 0;
}

// The messages of mail text (an mbox, or Maildir files one after another)
// by their From: header.
std::set<int> mail_numbers(const std::string& mail) {
  std::set<int> numbers;
  std::istringstream lines(mail);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("From: ")) continue;
    const size_t open = line.rfind('<');
    numbers.insert(number_of_address(line.substr(open + 1, line.find('@', open) - open - 1)));
  }
  return numbers;
}

std::string maildir_text(const std::string& dir) {
  std::string all;
  for (const char* sub : {"new", "cur"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir + "/" + sub)) {
      all += read_file(e.path().string());
    }
  }
  return all;
}

size_t files_in(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

class Select : public ::testing::Test {
 protected:
  void SetUp() override { write_known_packet(dir); }
  Outcome dump(std::vector<std::string> args) { return run(kPktdump, args, {.cwd = dir.path}); }
  TempDir dir;
};

TEST_F(Select, EveryCommandTakesTheSameMessages) {
  const struct {
    std::vector<std::string> options;
    std::set<int> taken;
  } cases[] = {
      {{"--conference", "farming"}, {4, 5, 10}},  // FARMING and farming
      {{"--conference", "FARMING", "--conference=ham.net"}, {4, 5, 6, 7, 10}},
      {{"--conference", "\xC3\xA4\xC3\xB6\xC3\xBC talk"}, {8}},  // äöü: Ä, Ö, Ü folded
      {{"--conference", "GENERAL"}, {1, 2, 3, 9}},
      {{"--conference", "GENERA"}, {}},
      {{"--since", "1995"}, {5, 8}},
      {{"--until", "1993"}, {6}},
      {{"--since", "1994-03", "--until", "1994-06"}, {1, 2, 3}},
      {{"--since=1994-06-30", "--until=1994-06-30"}, {3}},
      {{"--conference", "general", "--since", "1994-03-15"}, {2, 3}},  // 9 has no date
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string where = "case " + std::to_string(n++);
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), c.options.begin(), c.options.end());
      return dump(args);
    };
    for (const char* packet : {"NEW", "OLD"}) {
      const Outcome o = with({"list", packet});
      EXPECT_EQ(o.status, 0) << where << o.err;
      EXPECT_EQ(listed_numbers(o.out), c.taken) << where << " " << packet;
    }
    Outcome o = with({"show", "NEW"});
    std::set<int> shown;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("message ")) shown.insert(std::stoi(line.substr(8)));
    }
    EXPECT_EQ(shown, c.taken) << where;

    const std::string mbox = "part" + std::to_string(n) + ".mbox";
    o = with({"export", "mbox", mbox, "NEW"});
    EXPECT_EQ(o.status, 0) << where << o.err;
    EXPECT_EQ(mail_numbers(exists(dir / mbox) ? read_file(dir / mbox) : ""), c.taken) << where;
    const std::string maildir = "Part" + std::to_string(n);
    o = with({"export", "maildir", maildir, "OLD"});
    EXPECT_EQ(o.status, 0) << where << o.err;
    EXPECT_EQ(mail_numbers(maildir_text(dir / maildir)), c.taken) << where;
    if (kWindows) continue;
    const std::string db = "part" + std::to_string(n) + ".db";
    o = with({"export", "sqlite", db, "NEW"});
    EXPECT_EQ(o.status, 0) << where << o.err;
    o = run("/usr/bin/env", {"sqlite3", dir / db, "SELECT number FROM messages"});
    std::set<int> stored;
    std::istringstream rows(o.out);
    for (std::string row; std::getline(rows, row);) stored.insert(std::stoi(row));
    EXPECT_EQ(stored, c.taken) << where;
  }
}

TEST_F(Select, ShowTakesTheFilteredMessagesOfItsRanges) {
  Outcome o = dump({"show", "NEW", "1-5", "9-", "--conference", "farming"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "message 4");
  EXPECT_NE(o.out.find("\n\nmessage 5\n"), std::string::npos);
  EXPECT_NE(o.out.find("\n\nmessage 10\n"), std::string::npos);
  o = dump({"show", "NEW", "4", "--conference", "general"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "");
  // A message that is not there is reported whatever the filter.
  o = dump({"show", "NEW", "12", "--conference", "general"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("no such message"), std::string::npos) << o.out;
}

TEST_F(Select, OneMboxOrMaildirFolderPerConference) {
  const std::map<std::string, std::set<int>> folders = {
      {"general", {1, 2, 3, 9}},
      {"farming", {4, 5, 10}},
      {"ham+2Enet", {6, 7}},
      {"+84+94+81_talk", {8}},
  };
  Outcome o = dump({"export", "mbox", "--per-conference", "Boxes", "NEW"});
  ASSERT_EQ(o.status, 0) << o.err;
  // And the directory's lock, which folder lists leave out.
  EXPECT_EQ(files_in(dir / "Boxes"), folders.size() + 1);
  EXPECT_TRUE(exists(dir / "Boxes/.pktdump-lock"));
  for (const auto& [name, numbers] : folders) {
    EXPECT_EQ(mail_numbers(read_file(dir / "Boxes" + "/" + name)), numbers) << name;
  }

  // Maildir++: the top is a Maildir of its own, left empty; each
  // conference a folder ".NAME" beside its tmp/, new/ and cur/. A second
  // export adds nothing.
  for (int i = 0; i < 2; ++i) {
    o = dump({"export", "maildir", "OLD", "--per-conference=Folders"});
    ASSERT_EQ(o.status, 0) << o.err;
  }
  EXPECT_EQ(files_in(dir / "Folders"), 3 + folders.size());
  for (const char* sub : {"tmp", "new", "cur"}) EXPECT_EQ(files_in(dir / "Folders/" + sub), 0u);
  for (const auto& [name, numbers] : folders) {
    const std::string folder = dir / "Folders/." + name;
    EXPECT_EQ(mail_numbers(maildir_text(folder)), numbers) << name;
    EXPECT_EQ(files_in(folder + "/cur"), numbers.size()) << name;
  }

  // Filters choose the messages, and so the folders.
  o = dump({"export", "mbox", "--per-conference", "Some", "NEW", "--since", "1995"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(files_in(dir / "Some"), 3u);  // farming, äöü talk and the lock
  EXPECT_EQ(mail_numbers(read_file(dir / "Some/farming")), std::set<int>{5});

  if (kWindows) return;
  // Mail readers find the folders by their names.
  write_file(dir / "folders.py", R"(import mailbox, sys
top = mailbox.Maildir(sys.argv[1], create=False)
for name in sorted(top.list_folders()):
    print(name, len(top.get_folder(name)))
)");
  o = run("/usr/bin/env", {"python3", dir / "folders.py", dir / "Folders"});
  EXPECT_EQ(o.out, "+84+94+81_talk 1\nfarming 3\ngeneral 4\nham+2Enet 2\n") << o.err;
}

#ifndef _WIN32  // needs sh
// Two exports into one directory of mboxes at once, whose packets name
// the conferences in opposite orders: each would hold one mbox and wait for
// the other's; the directory's lock makes one wait for the other instead.
TEST_F(Select, TwoPerConferenceExportsAtOnceBothEnd) {
  std::vector<OldMessage> halves[2];
  for (int i = 0; i < 400; ++i) {
    OldMessage m = message("Writer " + std::to_string(i), "All", "Subject", {"Text.\x01"});
    m.rec.CONFERENCE.assign(i < 200 ? "FIRST" : "SECOND");
    halves[0].push_back(m);
    m.rec.CONFERENCE.assign(i < 200 ? "SECOND" : "FIRST");
    m.rec.INFO[0].assign("Other " + std::to_string(i));
    halves[1].push_back(m);
  }
  write_old_packet(dir / "ONE", halves[0]);
  write_old_packet(dir / "TWO", halves[1]);
  // Each ended by timeout(1) should they wait for each other (status 124).
  const std::string one = "timeout 30 " + kPktdump + " export mbox --per-conference Boxes ";
  const std::string both = one + "ONE & " + one + "TWO & wait %1 && wait %2";
  const Outcome o = run("/bin/sh", {"-c", both}, {.cwd = dir.path});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* name : {"first", "second"}) {
    const std::string box = read_file(dir / "Boxes/" + name);
    size_t messages = 0;
    for (size_t at = 0; (at = box.find("\nFrom: ", at)) != std::string::npos; ++at) ++messages;
    EXPECT_EQ(messages, 400u) << name;
  }
}
#endif

TEST_F(Select, RefusesWhatItCannotTake) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"list", "NEW", "--since", "1994-13"}, "--since takes YYYY, YYYY-MM or YYYY-MM-DD, not '1994-13'"},
      {{"list", "NEW", "--until", "94"}, "--until takes YYYY, YYYY-MM or YYYY-MM-DD, not '94'"},
      {{"list", "NEW", "--since", "1995", "--until", "1994-12"}, "--until 1994-12 is before --since 1995"},
      {{"check", "NEW", "--conference", "x"}, "--conference, --since and --until apply to list, show and export"},
      {{"verify", "OLD", "NEW", "--since", "1994"}, "--conference, --since and --until apply to list, show and export"},
      {{"list", "NEW", "--conference"}, "--conference needs a NAME"},
      {{"list", "NEW", "--no-threads"}, "--no-threads and --per-conference apply to export"},
      {{"list", "NEW", "--limit", "3"}, "--limit and --sort apply to search"},
      {{"export", "mbox", "x.mbox", "NEW", "--sort", "date"}, "--limit and --sort apply to search"},
      {{"export", "sqlite", "--per-conference", "D", "NEW"}, "--no-threads and --per-conference apply to export mbox and maildir"},
      {{"export", "mbox", "--per-conference", "D"}, "export mbox needs a PACKET"},
  };
  for (const auto& c : cases) {
    const Outcome o = dump(c.args);
    EXPECT_EQ(o.status, 2) << c.error;
    EXPECT_EQ(o.err, "pktdump: " + c.error + " (see pktdump --help)\n");
  }
  const Outcome o = dump({"list", "NEW", "--conference", "\xE2\x82\xAC"});  // the euro sign
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: --conference '\xE2\x82\xAC' holds a character outside code page 437: "
                   "no conference has that name\n");
}

}  // namespace
}  // namespace pkt::test
