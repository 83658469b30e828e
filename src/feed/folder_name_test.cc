/*
 * Runs conference_folder_name over a table of conferences, each paired with the name it must give.
 * Every name must also keep to the characters a folder name may hold. Apart from the one pair that
 * differs only in letter case, all the names must be distinct.
 */
#include "feed/folder_name.h"

#include <gtest/gtest.h>

#include <set>

#include "formats/bytes.h"

namespace pkt {
namespace {

TEST(FolderName, IsSafeOnEveryFileSystemAndOneForOneConference) {
  const struct {
    std::string_view conference, name;
  } cases[] = {
      {"GENERAL", "general"},
      {"General", "general"},  // one conference, letter case aside
      {"C.B. RADIO", "c+2Eb+2E_radio"},
      {"\x8E\x99\x9A TALK", "+84+94+81_talk"},  // ÄÖÜ folded to äöü
      {"a/b\\c:d*e?f\"g<h>i|j", "a+2Fb+5Cc+3Ad+2Ae+3Ff+22g+3Ch+3Ei+7Cj"},
      {"x_y+z", "x+5Fy+2Bz"},
      {"..", "+2E+2E"},
      {" lead\t trail ", "lead_trail"},  // blanks folded as names are
      {"\x01\x7F\xFF", "+01+7F"},
      {"", "+none"},
      {"CON", "+63on"},
      {"nul", "+6Eul"},
      {"COM1", "+63om1"},
      {"lpt9", "+6Cpt9"},
      {"COM0", "com0"},
      {"CONSOLE", "console"},
      {"AUX.", "aux+2E"},
      {"9-1-1", "9-1-1"},
  };
  // The names are gathered so that their count shows how many are distinct. "General" and
  // "GENERAL" share one name, so the expected count is the number of cases less one.
  std::set<std::string> names;
  for (const auto& c : cases) {
    const std::string name = conference_folder_name(as_bytes(c.conference));
    EXPECT_EQ(name, c.name) << c.conference;
    // The allowed characters are lower-case letters, digits, "-" and "_", plus "+" with capital A
    // to F from the escapes.
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_+ABCDEF"),
              std::string::npos)
        << name;
    names.insert(name);
  }
  // Distinct conferences (letter case aside) give distinct names.
  EXPECT_EQ(names.size(), std::size(cases) - 1);
}

}  // namespace
}  // namespace pkt
