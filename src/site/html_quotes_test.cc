#include "site/html_quotes.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

constexpr std::string_view kLink = "<a href=\"#h\">Anna</a>";

std::string folded(std::string_view text, std::string_view link = kLink) {
  Cp437 cp;
  EXPECT_FALSE(load_cp437(cp));
  std::string out;
  put_html_folded_body(out, text, cp, link);
  return out;
}

// Byte 1 ends a line.
TEST(HtmlQuotes, FoldsEachRunOfQuotedLines) {
  const struct {
    std::string_view text, html;
  } kCases[] = {
      // Nothing quoted: one part, as the text always showed.
      {"Hello\x01world", "<pre class=\"text\">Hello\nworld</pre>\n"},
      {"a > b is true", "<pre class=\"text\">a &gt; b is true</pre>\n"},
      // Initials, a bare mark and nested marks; a blank line between
      // quoted lines stays in the quote, one after it does not.
      {"Anna wrote:\x01 AB> one\x01\x01>> two\x01\x01Mine.",
       "<pre class=\"text\">Anna wrote:</pre>\n"
       "<details class=\"quote\"><summary>3 quoted lines from <a href=\"#h\">Anna</a></summary>"
       "<pre class=\"text\"> AB&gt; one\n\n&gt;&gt; two</pre>\n</details>\n"
       "<pre class=\"text\">\nMine.</pre>\n"},
      // Two quotes, the text beginning and ending with one.
      {"> q1\x01own\x01> q2\x01",
       "<details class=\"quote\"><summary>1 quoted line from <a href=\"#h\">Anna</a></summary>"
       "<pre class=\"text\">&gt; q1</pre>\n</details>\n"
       "<pre class=\"text\">own</pre>\n"
       "<details class=\"quote\"><summary>1 quoted line from <a href=\"#h\">Anna</a></summary>"
       "<pre class=\"text\">&gt; q2</pre>\n</details>\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(folded(c.text), c.html) << c.text;
}

TEST(HtmlQuotes, SaysNoSourceWhereNoneIsKnown) {
  EXPECT_EQ(folded("> <b>\x01ok", ""),
            "<details class=\"quote\"><summary>1 quoted line</summary>"
            "<pre class=\"text\">&gt; &lt;b&gt;</pre>\n</details>\n"
            "<pre class=\"text\">ok</pre>\n");
}

}  // namespace
}  // namespace pkt
