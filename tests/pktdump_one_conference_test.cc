// One packet of conference names spelt several ways and a record that
// never reached the disk: list --conference, stats, the mail folders, the
// SQLite archive and the website all see the same two conferences and the
// same six messages, and none of them sees the zero record. Python reads
// the mail folders and the database back (POSIX only).
#include <gtest/gtest.h>

#include <filesystem>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

namespace fs = std::filesystem;

// Records 1 to 7 of NEW: GENERAL in three spellings (the one most messages
// use first), a zero record as record 4, and MÜNCHEN and München in code
// page 437 (Ü 0x9A, ü 0x81), one message each. Anna Alder writes under two
// spellings too.
class OneConference : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      const char* from;
      const char* conference;
      const char* subject;
      const char* date;
    } rows[] = {
        {"Anna Alder", "GENERAL", "Hello", "03-14-94 09:00:00"},
        {"ANNA ALDER", "GENERAL", "Re: Hello", "03-15-94 09:00:00"},
        {"Bob Baker", "general", "Re: Hello", "03-16-94 09:00:00"},
        {"Carl Cole", " General ", "Weather", "03-17-94 09:00:00"},
        {"Dora Dietz", "M\x9A" "NCHEN", "Bier", "03-18-94 09:00:00"},
        {"Emil Ernst", "M\x81nchen", "Re: Bier", "03-19-94 09:00:00"},
    };
    std::vector<OldMessage> messages;
    for (const auto& r : rows) {
      OldMessage m = message(r.from, "All", r.subject, {"text\x01"});
      m.rec.CONFERENCE.assign(r.conference);
      m.rec.DATE.assign(r.date);
      messages.push_back(m);
    }
    convert_into_new(dir, messages);
    std::string plp = read_file(dir / "NEW.PLP");
    plp.insert(3 * POLDPTRRCD_SIZE, std::string(POLDPTRRCD_SIZE, '\0'));
    write_file(dir / "NEW.PLP", plp);
  }

  Outcome dump(std::vector<std::string> args) { return run(kPktdump, args, {.cwd = dir.path}); }

  // What check says of the zero record; every form reports it the same way.
  std::string zero_record_line() {
    const Outcome o = dump({"check", "NEW"});
    EXPECT_EQ(o.status, 1);
    const size_t at = o.out.find("message 4: the record is all zero bytes");
    EXPECT_NE(at, std::string::npos) << o.out;
    const size_t begin = o.out.rfind('\n', at) + 1;
    return o.out.substr(begin, o.out.find('\n', at) + 1 - begin);
  }

  TempDir dir;
};

TEST_F(OneConference, ListAndStatsCountTwoConferences) {
  const struct {
    const char* conference;
    std::string numbers;  // the numbers list writes, one a line
  } cases[] = {
      {"GENERAL", "1\n2\n3\n5\n"},
      {" general  ", "1\n2\n3\n5\n"},
      {"M\xC3\xBCnchen", "6\n7\n"},  // münchen as typed, in UTF-8
      {"M\xC3\x9CNCHEN", "6\n7\n"},
  };
  for (const auto& c : cases) {
    Outcome o = dump({"list", "NEW", "--conference", c.conference});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string numbers;
    for (size_t at = 0; at < o.out.size(); at = o.out.find('\n', at) + 1) {
      numbers += o.out.substr(at, o.out.find(' ', at) - at) + "\n";
    }
    EXPECT_EQ(numbers, c.numbers) << c.conference;
  }

  // Each conference and author under the spelling most of its messages
  // use; of equal counts the first in bytes: ü (0x81) before Ü (0x9A),
  // ANNA before Anna.
  const Outcome o = dump({"stats", "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, zero_record_line());
  EXPECT_TRUE(o.out.starts_with("total  6 messages  30 bytes  ")) << o.out;
  for (const char* line :
       {"\nconference  \"GENERAL\"  4 messages  20 bytes  1994-03-14 09:00:00  1994-03-17 "
        "09:00:00\n"
        "conference  \"M\xC3\xBCnchen\"  2 messages  10 bytes  ",
        "\nauthor  \"ANNA ALDER\"  2 messages\n",
        "\nconversation  \"GENERAL\"  \"Hello\"  3 messages  ",
        "\nconversation  \"M\xC3\xBCnchen\"  \"Bier\"  2 messages  "}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
  EXPECT_EQ(o.out.find("conference  \"\""), std::string::npos) << o.out;
}

TEST_F(OneConference, MailFoldersHoldTwoConferences) {
  if (kWindows) GTEST_SKIP() << "python3 reads the folders back on POSIX only";
  const std::string problem = zero_record_line();
  Outcome o = dump({"--quiet", "export", "mbox", "--per-conference", "Boxes", "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, problem);
  o = dump({"--quiet", "export", "maildir", "--per-conference", "Folders", "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, problem);
  write_file(dir / "folders.py", R"(import mailbox, os, sys
boxes, folders = sys.argv[1:]
for name in sorted(os.listdir(boxes)):
    if not name.startswith('.'):
        print('mbox', name, len(mailbox.mbox(os.path.join(boxes, name))))
top = mailbox.Maildir(folders, create=False)
for name in sorted(top.list_folders()):
    print('maildir', name, len(top.get_folder(name)))
)");
  o = run("/usr/bin/env", {"python3", dir / "folders.py", dir / "Boxes", dir / "Folders"});
  EXPECT_EQ(o.out,
            "mbox general 4\nmbox m+81nchen 2\nmaildir general 4\nmaildir m+81nchen 2\n")
      << o.err;
}

TEST_F(OneConference, SqliteRowsFoldToTwoConferences) {
  if (kWindows) GTEST_SKIP() << "no SQLite in the Windows build";
  Outcome o = dump({"--quiet", "export", "sqlite", "archive.db", "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, zero_record_line());
  // The names are stored as they were spelt; folded as the system folds
  // them (blanks trimmed and joined, letters to lower case), two remain.
  write_file(dir / "fold.py", R"(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
names = [row[0] for row in db.execute('SELECT conference FROM messages')]
print(len(names), len({' '.join(n.split()).lower() for n in names}))
)");
  o = run("/usr/bin/env", {"python3", dir / "fold.py", dir / "archive.db"});
  EXPECT_EQ(o.out, "6 2\n") << o.err;
}

// The site's grouping of conferences moves onto the same fold in work of
// its own; until that is merged, this case may fail on the spellings of
// GENERAL and München getting pages of their own.
TEST_F(OneConference, WebsiteHasTwoConferencePages) {
  if (kWindows) GTEST_SKIP() << "no SQLite in the Windows build";
  Outcome o = run("/usr/bin/env", {"PATH=/usr/bin:/bin", kPktdump, "export", "html",
                                   dir / "site", dir / "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(zero_record_line()), std::string::npos) << o.err;
  std::vector<std::string> conferences;
  for (const auto& e : fs::directory_iterator(dir / "site")) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && name != "m" && name != "authors" &&
        exists(e.path().string() + "/index.html")) {
      conferences.push_back(name);
    }
  }
  EXPECT_EQ(conferences.size(), 2u) << testing::PrintToString(conferences);
  // Six messages, each at one lasting address.
  size_t messages = 0;
  for (const auto& e : fs::directory_iterator(dir / "site/m")) {
    const std::string page = read_file(e.path().string());
    for (size_t at = page.find("<li id="); at != std::string::npos;
         at = page.find("<li id=", at + 1)) {
      ++messages;
    }
  }
  EXPECT_EQ(messages, 6u);
}

}  // namespace
}  // namespace pkt::test
