#include "mail/mail_header.h"

#include <gtest/gtest.h>

#include "feed/export_test_util.h"

namespace pkt {
namespace {

TEST(LocalPart, IsMadeOfSafeCharactersAndNeverEmpty) {
  const struct {
    std::string_view name;
    const char* local;
  } cases[] = {
      {"Alice Archer", "alice.archer"},
      {"  J. R. \"Bob\" O'Neil ", "j.r.bob.o.neil"},
      {"sys_op-2", "sys_op-2"},
      {"Ren\x82 M\x81ller", "rene.muller"},  // é, ü of code page 437
      {"\x91sir \xE1", "aesir.ss"},           // æ, ß
      {"", "unknown"},
      {"\x01\xB0<>@", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(local_part(c.name), c.local) << c.name;
  EXPECT_EQ(synthetic_address("All"), "all@pktconv.invalid");
}

std::string header(std::string_view name, std::string_view text) {
  StringOutput s;
  put_text_header(s.out, name, text, test_cp437());
  return s.done();
}

std::string named(std::string_view display) {
  StringOutput s;
  put_named_header(s.out, "From", display, "x@pktconv.invalid", test_cp437());
  return s.done();
}

TEST(TextHeader, WritesPlainTextAsItIsAndTheRestAsEncodedWords) {
  const struct {
    std::string_view text;
    const char* line;
  } cases[] = {
      {"Welcome to the archive", "Subject: Welcome to the archive\n"},
      {"", "Subject:\n"},
      {"Caf\x82 \"Z\"_1+1", "Subject: =?utf-8?q?Caf=C3=A9_=22Z=22=5F1+1?=\n"},
      // Blanks a reader would lose, a control byte, a look-alike encoded word.
      {" lead", "Subject: =?utf-8?q?_lead?=\n"},
      {"a  b", "Subject: =?utf-8?q?a__b?=\n"},
      // Control bytes as the body writes them, never raw even when encoded:
      // a line end would forge a field, a NUL stop a parser. The tab stays.
      {"bell\x07", "Subject: bell\\x07\n"},
      {"Hi\r\nBcc: x@y", "Subject: Hi\\x0D\\x0ABcc: x@y\n"},
      {std::string_view("a\0b\x7F", 4), "Subject: a\\x00b\\x7F\n"},
      {"\x82\n", "Subject: =?utf-8?q?=C3=A9=5Cx0A?=\n"},
      {"a\tb", "Subject: =?utf-8?q?a=09b?=\n"},
      {"=?x?q?y?=", "Subject: =?utf-8?q?=3D=3Fx=3Fq=3Fy=3F=3D?=\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(header("Subject", c.text), c.line) << c.text;
}

// 40 box-drawing characters: nine bytes each encoded, so several words,
// none split inside a character, every line below 78.
TEST(TextHeader, SplitsLongEncodedTextIntoFoldedWholeCharacterWords) {
  const std::string text = header("X-Conference", std::string(40, '\xC9'));
  size_t start = 0, lines = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 77u) << line;
    EXPECT_NE(line.find("=?utf-8?q?"), std::string::npos) << line;
    const std::string word = line.substr(line.find("=?"));
    EXPECT_LE(word.size(), 75u);
    EXPECT_EQ(word.size() % 9, 12u % 9) << "a character split: " << word;
    if (lines > 0) {
      EXPECT_EQ(line[0], ' ');
    }
    start = end + 1;
    ++lines;
  }
  EXPECT_GT(lines, 4u);
}

TEST(NamedHeader, QuotesSpecialsAndEncodesWhatIsNotAscii) {
  const struct {
    std::string_view display;
    const char* line;
  } cases[] = {
      {"Alice Archer", "From: Alice Archer <x@pktconv.invalid>\n"},
      {"", "From: <x@pktconv.invalid>\n"},
      {"J. \"Bob\" Smith\\", "From: \"J. \\\"Bob\\\" Smith\\\\\" <x@pktconv.invalid>\n"},
      {"Bob (SysOp)", "From: \"Bob (SysOp)\" <x@pktconv.invalid>\n"},
      {"Ren\x82 (Paris)", "From: =?utf-8?q?Ren=C3=A9_=28Paris=29?= <x@pktconv.invalid>\n"},
      // A control byte escaped first, its backslash then quoted.
      {"Eve\r\nBcc: all", "From: \"Eve\\\\x0D\\\\x0ABcc: all\" <x@pktconv.invalid>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(named(c.display), c.line) << c.display;
}

}  // namespace
}  // namespace pkt
