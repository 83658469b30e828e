#include "site/html_text.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

class HtmlTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(load_cp437(cp_)); }
  std::string body(std::string_view text) {
    std::string out;
    put_html_body(out, text, cp_);
    return out;
  }
  std::string escaped(std::string_view text) {
    std::string out;
    put_html_escaped(out, text);
    return out;
  }
  std::string field(std::string_view text) {
    std::string out;
    put_html_field(out, text, cp_);
    return out;
  }
  Cp437 cp_;
};

// Every character that means something to HTML is escaped, in a header
// text and in a message's text alike; nothing of the text becomes markup.
TEST_F(HtmlTextTest, EscapesWhatHtmlReads) {
  const struct {
    std::string_view text, html;
  } kCases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"it's & </pre>", "it&#39;s &amp; &lt;/pre&gt;"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"<<&&>>", "&lt;&lt;&amp;&amp;&gt;&gt;"},
      {"'a\"b'", "&#39;a&quot;b&#39;"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(escaped(c.text), c.html) << c.text;
    EXPECT_EQ(field(c.text), c.html) << c.text;
    EXPECT_EQ(body(c.text), c.html) << c.text;
  }
}

// Long texts are scanned eight bytes at a time: a byte that needs writing
// otherwise is caught in every place of such a word, and the plain bytes
// next to it in value (which the scan tells apart by their bits alone)
// pass through as they are.
TEST_F(HtmlTextTest, CatchesEachByteWhereverItLies) {
  const struct {
    char byte;
    std::string_view html;
  } kCases[] = {
      {'&', "&amp;"},  {'"', "&quot;"}, {'\'', "&#39;"}, {'<', "&lt;"},    {'>', "&gt;"},
      {'\x1F', "\\x1F"}, {'\x7F', "\\x7F"}, {'\x00', "\\x00"}, {'\x80', "Ç"}, {'\xFF', "\xC2\xA0"},
      {' ', " "},      {'~', "~"},      {'$', "$"},      {'%', "%"},     {'(', "("},
      {':', ":"},      {';', ";"},      {'=', "="},      {'?', "?"},     {'8', "8"},
      {'.', "."},      {'\x7E', "~"},
  };
  const std::string plain = "abcdefghijklmnopq";
  for (const auto& c : kCases) {
    for (size_t at = 0; at < plain.size(); ++at) {
      std::string text = plain;
      text[at] = c.byte;
      const std::string html = plain.substr(0, at) + std::string(c.html) + plain.substr(at + 1);
      EXPECT_EQ(field(text), html) << static_cast<int>(static_cast<uint8_t>(c.byte)) << " at " << at;
    }
  }
}

// Code page 437 becomes its characters; control bytes are shown as the
// other exports show them, in a header on one line.
TEST_F(HtmlTextTest, ShowsCodePageCharactersAndControlBytes) {
  EXPECT_EQ(field("\xC9\xCD\xBB \x82t\xE9"), "╔═╗ étΘ");
  EXPECT_EQ(field("a\x01" "b\x7F\x1B"), "a\\x01b\\x7F\\x1B");
  EXPECT_EQ(body("\xDA\xC4\xBF\x01\xB3 \xB3\x01\xC0\xC4\xD9"), "┌─┐\n│ │\n└─┘");
  EXPECT_EQ(body("a\tb\x02" "c\x7F"),
            "a\tb<span class=\"ctl\">\\x02</span>c<span class=\"ctl\">\\x7F</span>");
}

// What the search reads of a text: its lines and characters, no escape
// sequence, and no control byte that would join two words.
TEST_F(HtmlTextTest, PlainTextKeepsLinesAndDropsCodes) {
  EXPECT_EQ(body_utf8("\xC9\xCD\xBB\x01" "a\x1B[1;31mred\x1B[0m b", cp_), "╔═╗\nared b");
  EXPECT_EQ(body_utf8("x\x1B]0;title\x07y\x02z\tw\x7F" "v\x1B", cp_), "xy z\tw v");
}

// ANSI colour codes become spans with the palette's classes; every other
// escape sequence is dropped whole, and text is never hidden by them.
TEST_F(HtmlTextTest, TurnsColourCodesIntoSpansAndDropsOtherSequences) {
  const struct {
    std::string_view what, text, html;
  } kCases[] = {
      {"foreground, reset", "\x1B[31mred\x1B[0m plain", "<span class=\"f1\">red</span> plain"},
      {"empty reset", "\x1B[32mgreen\x1B[m.", "<span class=\"f2\">green</span>."},
      {"bold brightens", "\x1B[1;34mhi\x1B[22mlo",
       "<span class=\"f12\">hi</span><span class=\"f4\">lo</span>"},
      {"background", "\x1B[33;44mx\x1B[49my",
       "<span class=\"f3 b4\">x</span><span class=\"f3\">y</span>"},
      {"codes in a row open one span", "\x1B[31m\x1B[1m\x1B[44mx",
       "<span class=\"f9 b4\">x</span>"},
      {"a span goes on across lines", "\x1B[36ma\x01" "b\x1B[0m",
       "<span class=\"f6\">a\nb</span>"},
      {"black on black is shown", "\x1B[30;40mhidden", "<span class=\"f7 b0\">hidden</span>"},
      {"black on the default ground is shown", "\x1B[30mhidden", "<span class=\"f7\">hidden</span>"},
      {"conceal is ignored", "\x1B[8mseen", "seen"},
      {"inverse", "\x1B[7mx", "<span class=\"f0 b7\">x</span>"},
      {"256 colours skipped, not read as codes", "\x1B[38;5;1mx", "x"},
      {"cursor moves and clears dropped", "a\x1B[2J\x1B[10;20Hb\x1B[5Cc", "abc"},
      {"private sequence dropped", "a\x1B[?25lb", "ab"},
      {"window title dropped", "a\x1B]0;title\x07" "b\x1B]2;t\x1B\\c", "abc"},
      {"an endless title stops at the line end", "a\x1B]0;title\x01" "b", "a\nb"},
      {"a sequence broken off keeps what follows", "a\x1B[31\x01" "b", "a\nb"},
      {"two-byte escapes dropped", "a\x1B" "7b\x1B" "cd", "abd"},
      {"a lone escape at the end", "a\x1B", "a"},
      {"markup inside a span is escaped", "\x1B[31m<b>", "<span class=\"f1\">&lt;b&gt;</span>"},
      {"colours change between runs of text", "ab\x1B[31mc&d\x82" "e\x1B[0mf\x01g",
       "ab<span class=\"f1\">c&amp;dée</span>f\ng"},
  };
  for (const auto& c : kCases) EXPECT_EQ(body(c.text), c.html) << c.what;
}

}  // namespace
}  // namespace pkt
