// What mail readers see of export mbox and maildir: no terminal codes in
// the texts. Read back as files; POSIX only.
#include <gtest/gtest.h>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

class MailExport : public ::testing::Test {
 protected:
  Outcome dump(std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = dir.path;
    return run(kPktdump, args, options);
  }
  TempDir dir;
};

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
