// What mail readers see of export mbox and maildir: no date made up for a
// message that has none, and no terminal codes in the texts. POSIX only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "dump_fixtures.h"
#include "feed/mail_date.h"

namespace pkt::test {
namespace {

OldMessage numbered(int n, std::string_view conference) {
  OldMessage m = message("Ann", "All", "Note " + std::to_string(n),
                         {"Text number " + std::to_string(n) + ".\x01"});
  m.rec.CONFERENCE.assign(conference);
  return m;
}

class MailExport : public ::testing::Test {
 protected:
  Outcome dump(std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = dir.path;
    return run(kPktdump, args, options);
  }
  TempDir dir;
};

// A message whose date is no real date: no Date: header, its stored date
// as X-Packet-Date:, the export's time for its separator and its Maildir
// file, and no date in the database.
TEST_F(MailExport, AnUndatedMessageGetsNoDateMadeUp) {
  OldMessage undated = numbered(5, "GENERAL");
  undated.rec.DATE.assign("");
  write_old_packet(dir / "UNDATED", {undated});
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "UNDATED"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "Archive", "UNDATED"}).status, 0);
  const int64_t after = std::time(nullptr);

  const std::string mbox = read_file(dir / "a.mbox");
  const std::string separator = mbox.substr(0, mbox.find('\n'));
  bool export_time = false;
  for (int64_t t = before; t <= after; ++t) {
    export_time = export_time || separator == "From ann@pktconv.invalid " + asctime_at(t);
  }
  EXPECT_TRUE(export_time) << separator;
  EXPECT_EQ(mbox.find("\nDate:"), std::string::npos);
  EXPECT_NE(mbox.find("\nX-Packet-Date:"), std::string::npos);

  const std::string cur = dir / "Archive/cur";
  const Outcome files = run("/bin/sh", {"-c", "ls " + cur});
  struct stat st {};
  ASSERT_EQ(stat((cur + "/" + files.out.substr(0, files.out.find('\n'))).c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before);
  EXPECT_LE(st.st_mtime, after);

  ASSERT_EQ(dump({"export", "sqlite", "a.db", "UNDATED"}).status, 0);
  const Outcome o = run("/usr/bin/env", {"sqlite3", dir / "a.db",
                                         "SELECT date IS NULL, stored_date FROM messages"});
  EXPECT_EQ(o.out, "1|\n");
}

// Colour codes, a cursor move and a window title leave the mail texts, the
// words staying; a line that began with a code and then "From " is quoted
// as any such line is.
TEST_F(MailExport, MailTextsHaveNoTerminalCodes) {
  write_old_packet(dir / "ANSI",
                   {message("Ann", "All", "Colours",
                            {"\x1B[1;33mYellow\x1B[0m words\x1B[2J\x01",
                             "\x1B]0;title\x07\x1B[0mFrom the sysop\x01"})});
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "ANSI"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "Archive", "ANSI"}).status, 0);
  const std::string mbox = read_file(dir / "a.mbox");
  EXPECT_NE(mbox.find("\n\nYellow words\n>From the sysop\n\n"), std::string::npos) << mbox;
  const Outcome cat = run("/bin/sh", {"-c", "cat " + (dir / "Archive/cur") + "/*"});
  EXPECT_NE(cat.out.find("\n\nYellow words\nFrom the sysop\n"), std::string::npos) << cat.out;
  for (const std::string& text : {mbox, cat.out}) {
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_EQ(text.find("\\x1B"), std::string::npos);
  }
}

}  // namespace
}  // namespace pkt::test
