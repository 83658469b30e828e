/*
 * Checks fold_name against pairs of spellings that must fold alike, names that must stay apart,
 * and names made only of blanks. Most cases compare two folds with each other rather than one fold
 * with a fixed string.
 */
#include "read/name_fold.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(NameFold, SpellingsOfOneNameFoldAlike) {
  struct Case {
    const char* a;
    const char* b;
  };
  const Case same[] = {
      {"GENERAL", "general"},
      {" General ", "general"},
      {"C.B.\t  RADIO", "c.b. radio"},
      {"\xFF" "Chat\xFF\xFF" "Room", "chat room"},
      {"M\x9A" "NCHEN", "m\x81nchen"},          // U diaeresis
      {"\x80" "A VA", "\x87" "a va"},            // C cedilla
      {"\xE4\xE8", "\xE5\xED"},                  // Sigma, Phi
  };
  for (const Case& c : same) EXPECT_EQ(fold_name(c.a), fold_name(c.b)) << c.a;
}

TEST(NameFold, NamesThatDifferStayApart) {
  EXPECT_NE(fold_name("C++"), fold_name("C"));
  EXPECT_NE(fold_name("CHAT ROOM"), fold_name("CHATROOM"));
  // fold_letter has no case for 0xE2, so the byte comes back unchanged.
  EXPECT_EQ(fold_name("\xE2"), "\xE2");  // Gamma has no small letter
}

TEST(NameFold, BlanksAloneFoldToNothing) {
  EXPECT_EQ(fold_name(""), "");
  EXPECT_EQ(fold_name(" \t\xFF "), "");
}

}  // namespace
}  // namespace pkt
