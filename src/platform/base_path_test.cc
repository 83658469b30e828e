#include "platform/base_path.h"

#include <gtest/gtest.h>

#include <map>

namespace pkt {
namespace {

TEST(BasePath, FormsAbsolutePathWithoutExtension) {
  struct Case {
    const char* arg;
    const char* cwd;
    const char* base;
  } cases[] = {
      {"../old.txt", "/tmp/mail/in", "/tmp/mail/old"},
      {"new", "/tmp/mail/in", "/tmp/mail/in/new"},
      {"old.txt", "/mail", "/mail/old"},
      {"A.B.C", "/mail", "/mail/A"},             // extension from the first dot
      {"OldPacketsOfMine", "/m", "/m/OldPacketsOfMine"},  // no cut, case kept
      {"", "/tmp/x", "/tmp/x/"},                 // absent: the bare extensions
      {"/abs/./dir/../pkt.pto", "/ignored", "/abs/pkt"},
      {"../../../../up", "/a/b", "/up"},         // never above the root
      {"sub/", "/w", "/w/sub/"},                 // a directory: empty name
      {"sub/..", "/w", "/w/"},
      {".", "/w", "/w/"},
      {"dir.d/name", "/w", "/w/dir.d/name"},     // only the last component's dot
      {".hidden", "/w", "/w/"},
      {"a//b", "/", "/a/b"},
      {"x", "/", "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(form_base_path(c.arg, c.cwd), c.base) << c.arg << " in " << c.cwd;
  }
}

// The DOS rule, on every system: drives C: (current, in \MAIL), D: (in
// \PKT\IN), E: (at its root) and the rest without a current directory.
std::optional<std::string> drive_directory(char drive) {
  static const std::map<char, std::string> dirs = {
      {'C', "MAIL"}, {'D', "PKT\\IN"}, {'E', ""}};
  auto it = dirs.find(drive);
  if (it == dirs.end()) return std::nullopt;
  return it->second;
}

// Base path formed in C:\ with the given current directory of drive C.
std::string dos_in(std::string_view cwd, std::string_view arg) {
  std::string dir(cwd);
  return form_dos_base_path(arg, 'C', [&dir](char drive) -> std::optional<std::string> {
    if (drive == 'C') return dir;
    return drive_directory(drive);
  });
}

std::string dos(std::string_view arg) { return form_dos_base_path(arg, 'C', drive_directory); }

TEST(DosBasePath, TheOriginalsExamples) {
  EXPECT_EQ(dos("old.txt"), "C:\\MAIL\\OLD");  // C:\MAIL, old.txt
  EXPECT_EQ(dos("new"), "C:\\MAIL\\NEW");
  EXPECT_EQ(dos_in("MAIL\\IN", "..\\OLD"), "C:\\MAIL\\OLD");
  EXPECT_EQ(dos("A.B.C"), "C:\\MAIL\\A");      // from the first dot
  EXPECT_EQ(dos("F:OLD"), "F:\\OLD");          // no current directory
  EXPECT_EQ(dos("E:OLD"), "E:\\OLD");          // at the root
  EXPECT_EQ(dos(""), "C:\\MAIL\\");            // absent: bare extensions
}

TEST(DosBasePath, DrivesAndLetterCase) {
  EXPECT_EQ(dos("d:new"), "D:\\PKT\\IN\\NEW");            // the drive's own directory
  EXPECT_EQ(dos("d:\\x\\y.pto"), "D:\\X\\Y");             // from the root of D:
  EXPECT_EQ(dos("\\top"), "C:\\TOP");                      // the current drive's root
  EXPECT_EQ(dos("c:"), "C:\\MAIL\\");                      // nothing after the drive
  EXPECT_EQ(dos("E:"), "E:\\");
  EXPECT_EQ(dos("Z:"), "Z:\\");
  EXPECT_EQ(dos("Mixed.Case"), "C:\\MAIL\\MIXED");
  EXPECT_EQ(form_dos_base_path("old", 'c', drive_directory),
            "C:\\MAIL\\OLD");                               // the current drive upper-cased
  EXPECT_EQ(form_dos_base_path("old", 'Q', nullptr), "Q:\\OLD");
}

TEST(DosBasePath, DotsAndSeparators) {
  EXPECT_EQ(dos("..\\..\\..\\up"), "C:\\UP");            // never above the root
  EXPECT_EQ(dos(".\\sub\\.\\n"), "C:\\MAIL\\SUB\\N");
  EXPECT_EQ(dos("sub\\"), "C:\\MAIL\\SUB\\");              // a trailing backslash stays
  EXPECT_EQ(dos("sub\\..\\"), "C:\\MAIL\\");
  EXPECT_EQ(dos("sub\\.."), "C:\\MAIL");                  // C:\MAIL: directory C:\, name MAIL
  EXPECT_EQ(dos(".."), "C:\\");
  EXPECT_EQ(dos("a\\\\b"), "C:\\MAIL\\A\\B");              // a doubled separator
  EXPECT_EQ(dos("dir.d\\name"), "C:\\MAIL\\DIR.D\\NAME");    // only the name's dot
  EXPECT_EQ(dos("*.PTO"), "C:\\MAIL\\*");                  // wildcards pass
  EXPECT_EQ(dos("a?c"), "C:\\MAIL\\A?C");
}

TEST(DosBasePath, LongNamesKeepTheirLengthAndTakeTheForwardSlash) {
  EXPECT_EQ(dos("OLDPACKETS"), "C:\\MAIL\\OLDPACKETS");
  EXPECT_EQ(dos("Old Packets Of 1993.pto"), "C:\\MAIL\\OLD PACKETS OF 1993");
  EXPECT_EQ(dos("a/b.x"), "C:\\MAIL\\A\\B");
  EXPECT_EQ(dos("/x/y"), "C:\\X\\Y");  // from the root
  EXPECT_EQ(dos("d:/x/../y"), "D:\\Y");
  EXPECT_EQ(dos("z:sub/"), "Z:\\SUB\\");
  EXPECT_EQ(dos_in("MAIL\\IN", "../OLD"), "C:\\MAIL\\OLD");
  std::string deep = "\\" + std::string(70, 'd') + "\\name";
  EXPECT_EQ(dos(deep), "C:\\" + std::string(70, 'D') + "\\NAME");
  // Bytes above 127 (UTF-8) pass unchanged; only a to z change case.
  EXPECT_EQ(dos("gr\xC3\xBC\xC3\x9F"), "C:\\MAIL\\GR\xC3\xBC\xC3\x9F");
}

}  // namespace
}  // namespace pkt
