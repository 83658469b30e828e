// The converter's base paths on Windows: drive letters, each drive's
// current directory, upper case and long names, seen in the "Opening "
// lines and in the files the run makes. Under wine, drive Z: is the Linux
// root, so a case can run in Z:\tmp\... as well.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "harness.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;

bool is_directory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool drive_exists(char drive) {
  const wchar_t root[4] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
  return GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
}

TEST(DriveLetters, DotDotAndDriveQualifiedRelativeArguments) {
  TempDir dir;
  std::filesystem::create_directories(dir / "mail/in");
  write_old_packet(dir / "mail/OLD", {message("A", "B", "S", {"hi\x01"}),
                                      message("C", "D", "T", {})});
  char drive = dir.path[0];
  ASSERT_EQ(dir.path[1], ':') << dir.path;
  // "x:new": drive x, its current directory (the run's own), lower case.
  std::string new_arg = std::string(1, static_cast<char>(drive | 0x20)) + ":new";

  Outcome o = run(kPktconv, {"..\\old.txt", new_arg}, {.cwd = dir / "mail/in"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.err, "Opening " + shown(dir / "mail/in/NEW") + ".PL?\r\nOpening " +
                       shown(dir / "mail/OLD") + ".?TO\r\n1\r2\r");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(read_new_pointers(dir / "mail/in/NEW.PLP").size(), 2u);
}

TEST(DriveLetters, ForwardSlashesAndLongNamesWithBlanks) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Sub Dir");
  write_old_packet(dir / "Sub Dir/Old Packets Of 1993", {message("A", "B", "S", {})});

  Outcome o = run(kPktconv, {"Sub Dir/old packets of 1993.txt", "./sub dir/NewPacketLongName"},
                  {.cwd = dir.path});
  EXPECT_EQ(o.status, 0) << o.out;
  // Nothing cut to 8 characters; "/" separates like "\".
  EXPECT_EQ(o.err, "Opening " + shown(dir.path) + "\\SUB DIR\\NEWPACKETLONGNAME.PL?\r\n" +
                       "Opening " + shown(dir.path) + "\\SUB DIR\\OLD PACKETS OF 1993.?TO\r\n1\r");
  EXPECT_TRUE(exists(dir / "Sub Dir/NEWPACKETLONGNAME.PLP"));
}

TEST(DriveLetters, ADriveWithoutACurrentDirectoryIsTakenAtItsRoot) {
  TempDir dir;
  char own = dir.path[0];
  char other = own == 'C' ? 'Z' : 'C';
  if (!drive_exists(other)) GTEST_SKIP() << "no drive " << other << ": here";
  // Only the old pair is asked for there, and it is missing: nothing is
  // written on the other drive.
  std::string old_arg = std::string(1, other) + ":pktnosuch.pto";
  Outcome o = run(kPktconv, {old_arg, "new"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 0) << o.out;
  std::string old_base = std::string(1, other) + ":\\PKTNOSUCH";
  EXPECT_EQ(o.err, "Opening " + shown(dir / "NEW") + ".PL?\r\nOpening " + old_base +
                       ".?TO\r\n  Cannot open " + old_base + ".PTO\r\n");
  EXPECT_TRUE(exists(dir / "NEW.PLP"));
}

TEST(DriveLetters, RunInZTmpUnderWine) {
  if (!is_directory("Z:\\tmp")) GTEST_SKIP() << "no Z:\\tmp (wine maps Z: to /)";
  TempDir dir("Z:\\tmp");
  std::filesystem::create_directories(dir / "mail/in");
  write_old_packet(dir / "mail/old", {message("A", "B", "S", {"x"})});
  std::string leaf = std::filesystem::path(dir.path).filename().string();
  std::string shown_dir = "Z:\\TMP\\" + shown(leaf);

  Outcome o = run(kPktconv, {"z:..\\OLD", "Z:New.pkt"}, {.cwd = dir / "mail/in"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.err, "Opening " + shown_dir + "\\MAIL\\IN\\NEW.PL?\r\nOpening " + shown_dir +
                       "\\MAIL\\OLD.?TO\r\n1\r");
  EXPECT_EQ(read_new_pointers(dir / "mail/in/NEW.PLP").size(), 1u);
  // From another directory of Z:, the same packet by its absolute path.
  o = run(kPktconv, {dir.path + "\\mail\\old", "..\\..\\again"}, {.cwd = dir / "mail/in"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.err, "Opening " + shown_dir + "\\AGAIN.PL?\r\nOpening " + shown_dir +
                       "\\MAIL\\OLD.?TO\r\n1\r");
  EXPECT_TRUE(exists(dir / "AGAIN.PLD"));
}

}  // namespace
}  // namespace pkt::test
