/*
 * Tests Maildir on real folders under a TempDir. Each message is added once under its hash-based
 * name in cur/, and a leftover tmp/ file of this process's number is replaced. Failures to make or
 * find folders are reported with the path. A message a reader renamed with other flags, or moved
 * to new/, is still found on the next open.
 */
#include "export/maildir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/export_test_util.h"
#include "export/mail_message.h"
#include "export/message_id.h"
#include "platform/directory.h"

namespace pkt {
namespace {

namespace fs = std::filesystem;

// The messages built here share sender, recipient, subject and date, so they differ only in their
// text and so in their hash.
ArchiveMessage message(std::string_view text) {
  ArchiveMessage m;
  m.from = "Alice Archer";
  m.to = "All";
  m.subject = "Welcome";
  m.date = 0x1C6E4B5A;
  m.text = text;
  return m;
}

size_t files_in(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Maildir, AddsEachMessageOnceUnderItsNameInCur) {
  TempDir tmp;
  const std::string dir = tmp / "archive";
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(dir, failed)) << failed;
  ASSERT_FALSE(maildir.open(dir, failed)) << "a second open finds it there";

  // The second round finds each message through its file in cur/, since present_ holds only what
  // open saw.
  const ArchiveMessage first = message("one\x01"), second = message("two\x01");
  for (int round = 0; round < 2; ++round) {
    for (const ArchiveMessage* m : {&first, &second}) {
      bool added = false;
      ASSERT_FALSE(maildir.add(*m, test_cp437(), added, failed)) << failed;
      EXPECT_EQ(added, round == 0);
    }
  }
  EXPECT_EQ(files_in(tmp.path / "archive" / "cur"), 2u);
  EXPECT_EQ(files_in(tmp.path / "archive" / "tmp"), 0u);
  EXPECT_EQ(files_in(tmp.path / "archive" / "new"), 0u);

  const std::string name = maildir_name(first);
  // 40 is the 32-character hash plus the 8 of ".pktconv"; the mark sits at 40, so the flags begin
  // at 41.
  EXPECT_EQ(name.substr(0, 40), message_hash(first) + ".pktconv");
  EXPECT_EQ(name.substr(41), "2,S");  // after ":", or "!" where ":" cannot be
  StringOutput expected;
  // The file must hold exactly what put_mail_message writes with the message's own Message-ID.
  put_mail_message(expected.out, first, message_id(first), test_cp437());
  EXPECT_EQ(read_file(tmp.path / "archive" / "cur" / name), expected.done());
}

// A file left in tmp/ by an export that stopped is replaced, not in the way.
TEST(Maildir, ReplacesAFileLeftInTmp) {
  TempDir tmp;
  const std::string dir = tmp / "archive";
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(dir, failed)) << failed;
  const ArchiveMessage m = message("text\x01");
  // Left by an export that stopped, in a process of this one's number.
  std::ofstream(tmp.path / "archive" / "tmp" /
                (message_hash(m) + "." + std::to_string(process_id()) + ".pktconv"))
      << "half";
  bool added = false;
  // The add must replace the half-written file rather than fail on it, and leave tmp/ empty.
  ASSERT_FALSE(maildir.add(m, test_cp437(), added, failed)) << failed;
  EXPECT_TRUE(added);
  EXPECT_EQ(files_in(tmp.path / "archive" / "tmp"), 0u);
  // The closing \x01 of the text comes out as a line end, after the blank line that ends the
  // header.
  EXPECT_NE(read_file(tmp.path / "archive" / "cur" / maildir_name(m)).find("\n\ntext\n"),
            std::string::npos);
}

TEST(Maildir, ReportsWhatCannotBeMade) {
  TempDir tmp;
  std::ofstream(tmp.path / "file") << "x";
  std::string failed;
  Maildir maildir;
  // A plain file where the Maildir should be is expected to fail with kPathNotFound, naming that
  // file.
  EXPECT_EQ(maildir.open(tmp / "file", failed).fault, Fault::kPathNotFound);
  EXPECT_EQ(failed, tmp / "file");
  EXPECT_EQ(maildir.open(tmp / "missing/archive", failed).fault, Fault::kPathNotFound);

  // Its folders gone after it was opened.
  ASSERT_FALSE(maildir.open(tmp / "gone", failed)) << failed;
  fs::remove_all(tmp.path / "gone");
  bool added = true;
  // With its folders gone, add fails; added starts true to show that add resets it.
  EXPECT_EQ(maildir.add(message(""), test_cp437(), added, failed).fault, Fault::kPathNotFound);
  EXPECT_FALSE(added);
}

// A reader changes a message's flags after the unique name and moves it
// between new/ and cur/; the message is still there, once.
TEST(Maildir, FindsAMessageByItsUniqueNameWhateverItsFlagsAndFolder) {
#ifdef _WIN32
  const char mark = '!';
#else
  const char mark = ':';
#endif
  struct Case {
    const char* folder;
    std::string info;  // after the mark; none when empty
  };
  // An empty info gives the unique part alone as the name, with no mark.
  const Case cases[] = {{"cur", "2,FS"}, {"cur", "2,RS"}, {"cur", "2,"}, {"new", ""},
                        {"new", "2,S"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.info);
    TempDir tmp;
    const std::string dir = tmp / "archive";
    const ArchiveMessage m = message("moved\x01");
    std::string failed;
    bool added = false;
    {
      Maildir first;
      ASSERT_FALSE(first.open(dir, failed)) << failed;
      ASSERT_FALSE(first.add(m, test_cp437(), added, failed)) << failed;
    }
    const std::string unique = message_hash(m) + ".pktconv";
    fs::rename(tmp.path / "archive" / "cur" / maildir_name(m),
               tmp.path / "archive" / c.folder /
                   (c.info.empty() ? unique : unique + mark + c.info));
    Maildir again;
    ASSERT_FALSE(again.open(dir, failed)) << failed;
    ASSERT_FALSE(again.add(m, test_cp437(), added, failed)) << failed;
    // The renamed file is found through present_ by its unique part, so nothing is added and one
    // file remains.
    EXPECT_FALSE(added);
    EXPECT_EQ(files_in(tmp.path / "archive" / "cur") + files_in(tmp.path / "archive" / "new"),
              1u);
  }
}

}  // namespace
}  // namespace pkt
