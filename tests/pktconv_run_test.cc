// The converter's run on real files: base paths, the file set, the console
// lines, exit statuses and the stop message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include "harness.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;
constexpr unsigned kNobody = 65534;

// The two "Opening" lines, the base paths given as the test names them.
std::string opening(const std::string& new_base, const std::string& old_base) {
  return "Opening " + shown(new_base) + ".PL?\r\nOpening " + shown(old_base) + ".?TO\r\n";
}

std::string cannot_open(const std::string& name) {
  return "  Cannot open " + shown(name) + "\r\n";
}

// Takes the write permission away (POSIX mode bits; the read-only
// attribute on Windows).
void make_read_only(const std::string& path) {
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

OldMessage empty_message() { return message("A", "B", "S", {}); }

TEST(Run, FormsBasePathsFromRelativeArguments) {
  TempDir dir;
  std::filesystem::create_directories(dir / "mail/in");
  write_old_packet(dir / "mail/old", {empty_message(), empty_message(), empty_message()});

  Outcome o = run(kPktconv, {"../old.txt", "new"}, {.cwd = dir / "mail/in"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, opening(dir / "mail/in/new", dir / "mail/old") + "1\r2\r3\r");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(read_new_pointers(dir / "mail/in/new.PLP").size(), 3u);
  EXPECT_TRUE(exists(dir / "mail/in/new.PLD"));
}

// The dot rule as the user guide and the manual page give it: the last name ends
// at its first dot, so net.alpha and net.beta are the one packet net and
// my.archive.v2 is written as my; a dot in a directory stays.
TEST(Run, FirstDotOfTheLastNameEndsThePacketName) {
  TempDir dir;
  std::filesystem::create_directories(dir / "arch.d");
  write_old_packet(dir / "arch.d/net", {empty_message()});

  for (const char* old_arg : {"arch.d/net.alpha", "arch.d/net.beta"}) {
    SCOPED_TRACE(old_arg);
    Outcome o = run(kPktconv, {old_arg, "my.archive.v2"}, {.cwd = dir.path});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, opening(dir / "my", dir / "arch.d/net") + "1\r");
  }
  EXPECT_EQ(read_new_pointers(dir / "my.PLP").size(), 2u);
  EXPECT_TRUE(exists(dir / "my.PLD"));
  EXPECT_FALSE(exists(dir / "my.archive.PLP"));
}

TEST(Run, MissingOldFileEndsWithCannotOpenAndStatusZero) {
  for (const char* missing : {".PTO", ".DTO"}) {
    TempDir dir;
    write_old_packet(dir / "OLD", {empty_message()});
    std::filesystem::remove(dir / "OLD" + missing);

    Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path});
    EXPECT_EQ(o.status, 0) << missing;
    EXPECT_EQ(o.err, opening(dir / "NEW", dir / "OLD") + cannot_open(dir / "OLD" + missing));
    EXPECT_EQ(read_file(dir / "NEW.PLP"), "");
    EXPECT_EQ(read_file(dir / "NEW.PLD"), "");
  }
}

TEST(Run, EmptyOldPointerFileShowsNoCount) {
  TempDir dir;
  write_old_packet(dir / "OLD", {});
  Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, opening(dir / "NEW", dir / "OLD"));
  EXPECT_EQ(read_file(dir / "NEW.PLP"), "");
}

TEST(Run, TrailingFragmentStopsWith100AfterTheWholeRecords) {
  TempDir dir;
  write_old_packet(dir / "OLD", {empty_message(), empty_message(), empty_message()});
  write_file(dir / "OLD.PTO", read_file(dir / "OLD.PTO") + std::string(10, 'x'));

  Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 100);
  EXPECT_EQ(o.err, opening(dir / "NEW", dir / "OLD") + "1\r2\r3\r");
  EXPECT_EQ(o.out, "Runtime error 100 at 0003:0020.\r\n");
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP").size(), 3u);
}

TEST(Run, AppendsAtTheLastWholeRecordOfTheNewPointerFile) {
  TempDir dir;
  write_old_packet(dir / "OLD", {empty_message()});
  write_file(dir / "NEW.PLP", std::string(2 * 192 + 50, '\x77'));

  Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 0);
  std::string plp = read_file(dir / "NEW.PLP");
  ASSERT_EQ(plp.size(), 3u * 192);
  EXPECT_EQ(plp.substr(0, 384), std::string(384, '\x77'));
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP")[2].INFO[0].view(), "A");
}

TEST(Run, OnlyOneFileOfTheNewPairPresent) {
  TempDir dir;
  write_old_packet(dir / "OLD", {empty_message()});
  write_file(dir / "NEW.PLD", "previous body");

  Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(read_file(dir / "NEW.PLD"), "previous body");
  auto records = read_new_pointers(dir / "NEW.PLP");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].WHERE, 13);  // after the bytes already there
}

// On POSIX the old pair is looked for under the other letter case; on
// Windows the file system takes names in any case, and the console shows
// the base path upper-cased.
TEST(Run, FindsAnOldPacketUnderTheOtherLetterCase) {
  TempDir dir;
  write_old_packet(dir / "old", {empty_message()});
  std::filesystem::rename(dir / "old.PTO", dir / "old.pto");
  std::filesystem::rename(dir / "old.DTO", dir / "OLD.dto");

  Outcome o = run(kPktconv, {"old", "new"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, opening(dir / "new", dir / "old") + "1\r");
  EXPECT_TRUE(exists(dir / "new.PLP"));  // new files take upper-case extensions
}

TEST(Run, DirectoryNamedLikeAFileIsRefusedWith5) {
  for (const char* name : {"NEW.PLP", "NEW.PLD", "OLD.PTO", "OLD.DTO"}) {
    TempDir dir;
    write_old_packet(dir / "OLD", {empty_message()});
    std::filesystem::remove(dir / name);
    std::filesystem::create_directory(dir / name);

    Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path});
    EXPECT_EQ(o.status, 5) << name;
    EXPECT_TRUE(o.out.starts_with("Runtime error 005 at ")) << name << o.out;
  }
}

TEST(Run, MissingNewDirectoryStopsWith3BeforeTheOldPacket) {
  TempDir dir;
  Outcome o = run(kPktconv, {"OLD", "nodir/NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.err, "Opening " + shown(dir / "nodir/NEW") + ".PL?\r\n");
  EXPECT_EQ(o.out, "Runtime error 003 at 0001:0011.\r\n");
}

#ifndef _WIN32  // takes a POSIX pseudo-terminal
// A count ends in a carriage return alone. On a terminal a line break
// follows the last one, at the end of a run, before a stop message and
// before "^C", so that it is not overwritten; with no count shown there is
// nothing to keep.
TEST(Run, OnATerminalTheLastCountStaysOnTheScreen) {
  TempDir dir;
  write_old_packet(dir / "OLD", {empty_message(), empty_message()});
  const RunOptions on_terminal = {.cwd = dir.path, .error_on_terminal = true};
  Outcome o = run(kPktconv, {"OLD", "NEW"}, on_terminal);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, opening(dir / "NEW", dir / "OLD") + "1\r2\r\r\n");

  write_file(dir / "OLD.PTO", read_file(dir / "OLD.PTO") + "x");
  o = run(kPktconv, {"OLD", "NEW"}, on_terminal);
  EXPECT_EQ(o.status, 100);
  EXPECT_EQ(o.err, opening(dir / "NEW", dir / "OLD") + "1\r2\r\r\n");
  EXPECT_EQ(o.out, "Runtime error 100 at 0003:0020.\r\n");

  std::filesystem::remove(dir / "OLD.DTO");
  o = run(kPktconv, {"OLD", "NEW"}, on_terminal);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, opening(dir / "NEW", dir / "OLD") + cannot_open(dir / "OLD.DTO"));
}

TEST(Run, OnATerminalTheCountStaysAboveTheInterrupt) {
  TempDir dir;
  write_old_packet(dir / "OLD", std::vector<OldMessage>(20000, empty_message()));
  bool sent = false;
  RunOptions options = {.cwd = dir.path, .error_on_terminal = true};
  options.on_console = [&](pid_t pid, const std::string& err) {
    if (!sent && err.ends_with("1\r")) sent = kill(pid, SIGINT) == 0;
  };
  Outcome o = run(kPktconv, {"OLD", "NEW"}, options);
  ASSERT_TRUE(sent);
  ASSERT_EQ(o.status, 255) << "the run ended before the interrupt reached it";
  EXPECT_TRUE(o.err.ends_with("\r\r\n^C\r\n")) << o.err.substr(o.err.size() - 20);
}
#endif

// Mode bits bind only unprivileged users: on POSIX these cases run as
// nobody, a copy of pktconv that nobody can reach in a directory nobody
// may write in. On Windows the read-only attribute binds every user, and
// the runs are the test's own (RunOptions::uid is POSIX-only).
class AsUnprivilegedUser : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
    chmod(dir.path.c_str(), 0777);
#endif
  }
  TempDir dir{shared_temp_parent()};
};

TEST_F(AsUnprivilegedUser, ReadOnlyExistingNewFileStopsWith5) {
  write_old_packet(dir / "OLD", {empty_message()});
  write_file(dir / "NEW.PLP", "");
  make_read_only(dir / "NEW.PLP");
  if (kWindows && !read_only_attribute_binds(dir / "NEW.PLP")) {
    GTEST_SKIP() << "the read-only attribute does not bind here (wine run as root)";
  }

  Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path, .uid = kNobody});
  EXPECT_EQ(o.status, 5);
  EXPECT_EQ(o.out, "Runtime error 005 at 0001:0010.\r\n");
}

TEST_F(AsUnprivilegedUser, ReadOnlyOldPacketConvertsAndStaysUnchanged) {
  write_old_packet(dir / "OLD", {message("A", "B", "S", {"hello\x01"})});
  make_read_only(dir / "OLD.PTO");
  make_read_only(dir / "OLD.DTO");
  std::string pto = read_file(dir / "OLD.PTO"), dto = read_file(dir / "OLD.DTO");

  Outcome o = run(kPktconv, {"OLD", "NEW"}, {.cwd = dir.path, .uid = kNobody});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP").size(), 1u);
  EXPECT_EQ(read_file(dir / "OLD.PTO"), pto);
  EXPECT_EQ(read_file(dir / "OLD.DTO"), dto);
#ifndef _WIN32
  struct stat st;
  stat((dir / "NEW.PLP").c_str(), &st);
  EXPECT_EQ(st.st_uid, kNobody);
#endif
}

}  // namespace
}  // namespace pkt::test
