#include "archive/typed_word.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(TypedWord, FindsAWordAsTypedAndNotInsideALongerOne) {
  const struct {
    const char* text;
    const char* word;
    bool prefix;
    bool found;
  } cases[] = {
      {"I like C++ a lot", "c++", false, true},
      {"(C++), and", "c++", false, true},
      {"C++", "c++", false, true},
      {"C+++ is no language", "c++", false, false},  // a symbol end goes on
      {"c and c+", "c++", false, false},
      {"see C++", "c", false, true},  // the index's own word: as the index finds it
      {"C# and F#", "c#", false, true},
      {"ASP.NET and .NET", ".net", false, true},
      {"the .NETwork", ".net", false, false},  // a letter end goes on
      {"mail x@y.invalid", "x@y", false, true},
      {"mail wx@y", "x@y", false, false},
      {"version 3.5.1", "3.5", false, true},
      {"version 13.5", "3.5", false, false},
      {"Don't", "don't", false, true},
      {"dont", "don't", false, false},
      {"c++ templates", "c++ temp", true, true},  // a phrase*: its first end only
      {"C++   TEMPLATES\n", "c++ templates", false, true},
      {"c+ c++", "c+", true, true},
      {"ac++", "c+", true, false},
      {"m\xC3\xBCller-l\xC3\xBC" "denscheid", "muller-lu", true, true},
      {"\xC3\xBC" "c++", "c++", false, false},  // a letter outside ASCII goes on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(holds_typed(fold_typed(c.text), c.word, c.prefix), c.found)
        << c.text << " / " << c.word;
  }
}

TEST(TypedWord, FoldsAsTheIndexFolds) {
  EXPECT_EQ(fold_typed("  \xC3\x84rger \xC3\xA0 la CAF\xC3\x89\r\n\tS\xC3\x9F \xC3\x86 "),
            "arger a la cafe s\xC3\x9F \xC3\xA6");
  EXPECT_EQ(fold_typed("\xCE\xA3\xCE\xA6\xCE\x93 \xCE\xB1"), "\xCF\x83\xCF\x86\xCE\xB3 \xCE\xB1");
  // A broken sequence is kept as it is.
  EXPECT_EQ(fold_typed("\xC3"), "\xC3");
  EXPECT_EQ(fold_typed("\xCE"), "\xCE");
}

TEST(TypedWord, TellsTheWordsTheIndexCannotFindAsTyped) {
  for (const char* w : {"C++", "don't", "x@y", "3.5", ".NET", "Re:", "say\"what", "a phrase."}) {
    EXPECT_TRUE(is_typed_word(w)) << w;
  }
  for (const char* w : {"ruler", "a phrase", "M\xC3\xBCller", "1994"}) {
    EXPECT_FALSE(is_typed_word(w)) << w;
  }
}

}  // namespace
}  // namespace pkt
