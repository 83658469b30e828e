#include "forms/text_out.h"

#include <gtest/gtest.h>

#include "formats/bytes.h"

#include <set>
#include <string>

namespace pkt {
namespace {

std::string captured(void (*fill)(Output&)) {
  std::string text;
  Output out;
  out.write = [](void* ctx, std::string_view bytes) {
    static_cast<std::string*>(ctx)->append(bytes);
  };
  out.ctx = &text;
  fill(out);
  out.flush();
  return text;
}

const Cp437& table() {
  static Cp437 cp;
  static const SysError failed = load_cp437(cp);
  EXPECT_FALSE(failed) << error_text(failed);
  return cp;
}

TEST(Cp437, EveryByteHasItsOwnCharacter) {
  const Cp437& cp = table();
  EXPECT_EQ(cp.of('A'), "A");
  EXPECT_EQ(cp.of(1), "\x01");
  EXPECT_EQ(cp.of(0x81), "\xC3\xBC");      // u with diaeresis
  EXPECT_EQ(cp.of(0xFE), "\xE2\x96\xA0");  // the black square of the tags
  EXPECT_EQ(cp.of(0xFF), "\xC2\xA0");      // no-break space
  std::set<std::string_view> seen;
  for (unsigned b = 0; b < 256; ++b) seen.insert(cp.of(static_cast<uint8_t>(b)));
  EXPECT_EQ(seen.size(), 256u);
}

// The table comes from iconv on POSIX and from the code page functions on
// Windows: both give the control characters as such (no glyphs for them)
// and the same signs, Greek and box drawing above 127.
TEST(Cp437, TheSameCharactersOnEverySystem) {
  const Cp437& cp = table();
  for (unsigned b = 0; b < 128; ++b) {
    EXPECT_EQ(cp.of(static_cast<uint8_t>(b)), std::string(1, static_cast<char>(b))) << b;
  }
  EXPECT_EQ(cp.of(0x9E), "\xE2\x82\xA7");  // peseta sign
  EXPECT_EQ(cp.of(0xB0), "\xE2\x96\x91");  // light shade
  EXPECT_EQ(cp.of(0xC9), "\xE2\x95\x94");  // double down and right
  EXPECT_EQ(cp.of(0xE1), "\xC3\x9F");      // sharp s
  EXPECT_EQ(cp.of(0xE3), "\xCF\x80");      // pi
}

TEST(TextOut, QuotedTextsStayOnOneLineAndInTheirQuotes) {
  table();
  EXPECT_EQ(captured([](Output& o) { put_quoted(o, as_bytes("a\"b\\c"), &table()); }),
            "\"a\\\"b\\\\c\"");
  EXPECT_EQ(captured([](Output& o) { put_quoted(o, as_bytes("x\n\x01\x1B\x7F"), &table()); }),
            "\"x\\x0A\\x01\\x1B\\x7F\"");
  EXPECT_EQ(captured([](Output& o) { put_quoted(o, as_bytes("\x81\xFF"), &table()); }),
            "\"\xC3\xBC\xC2\xA0\"");
  // Raw: the high bytes as they are, the escapes all the same.
  EXPECT_EQ(captured([](Output& o) { put_quoted(o, as_bytes("\x81\"\n"), nullptr); }),
            "\"\x81\\\"\\x0A\"");
}

TEST(TextOut, BodyTextEndsLinesAtMarksAndDisarmsControlBytes) {
  table();
  EXPECT_EQ(captured([](Output& o) {
              put_body_text(o, as_bytes("ab\x01\tc\x1B[2J\\\x01"), &table());
            }),
            "ab\n\tc\\x1B[2J\\\n");
  EXPECT_EQ(captured([](Output& o) {
              put_body_text(o, as_bytes("ab\x01\x1B\xFE"), nullptr);
            }),
            "ab\n\x1B\xFE");
}

// Plain stretches are found eight bytes at a time: every byte value, at
// every place in and after a word, must still be written as it is alone.
TEST(TextOut, BodyTextTreatsEveryByteAlikeWhereverItStands) {
  const Cp437& cp = table();
  const auto alone = [&cp](uint8_t b) -> std::string {
    if (b == LINE_BREAK_MARK) return "\n";
    if ((b < 32 && b != '\t') || b == 127) {
      return std::string("\\x") + kHexDigits[b >> 4] + kHexDigits[b & 15];
    }
    return std::string(cp.of(b));
  };
  for (unsigned b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 20; ++at) {
      std::string stored(20, 'a');
      stored[at] = static_cast<char>(b);
      stored[(at + 11) % 20] = '\t';
      std::string expected;
      for (char c : stored) expected += alone(static_cast<uint8_t>(c));
      std::string written;
      Output out;
      out.write = [](void* ctx, std::string_view bytes) {
        static_cast<std::string*>(ctx)->append(bytes);
      };
      out.ctx = &written;
      put_body_text(out, as_bytes(stored), &cp);
      out.flush();
      ASSERT_EQ(written, expected) << "byte " << b << " at " << at;
    }
  }
}

TEST(TextOut, JsonStringsKeepEveryCharacter) {
  table();
  EXPECT_EQ(captured([](Output& o) {
              put_json_chars(o, as_bytes("a\x01\"\\\n\t\x1F\x7F\xFE"), table());
            }),
            "a\\u0001\\\"\\\\\\n\\t\\u001F\\u007F\xE2\x96\xA0");
  EXPECT_EQ(captured([](Output& o) { put_json_plain(o, "/tmp/a\"b"); }),
            "\"/tmp/a\\\"b\"");
}

// Texts from outside the packet (paths, a database's texts): well-formed
// UTF-8 stays as it is; bytes outside it and control characters, C1 ones
// too, are escaped, in each of the three forms.
TEST(TextOut, TextsFromOutsideAreEscapedWhereTheyAreNoSafeUtf8) {
  const struct {
    std::string_view in, quoted, unquoted, json;
  } rows[] = {
      {"plain /a\\b\"c", "\"plain /a\\\\b\\\"c\"", "plain /a\\b\"c",
       "\"plain /a\\\\b\\\"c\""},
      {"caf\xC3\xA9 \xE2\x96\xA0 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x96\xA0 \xF0\x9F\x98\x80\"",
       "caf\xC3\xA9 \xE2\x96\xA0 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x96\xA0 \xF0\x9F\x98\x80\""},
      {"caf\xE9", "\"caf\\xE9\"", "caf\\xE9", "\"caf\\\\xE9\""},
      {"\x1B[2J\n\x7F", "\"\\x1B[2J\\x0A\\x7F\"", "\\x1B[2J\\x0A\\x7F", "\"\\u001B[2J\\n\\u007F\""},
      {"\xC2\x9B" "1m", "\"\\xC2\\x9B1m\"", "\\xC2\\x9B1m", "\"\\u009B1m\""},
      // Overlong, surrogate, past U+10FFFF, cut short at the end.
      {"\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x96",
       "\"\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80\\xE2\\x96\"",
       "\\xC0\\xAF\\xED\\xA0\\x80\\xF4\\x90\\x80\\x80\\xE2\\x96",
       "\"\\\\xC0\\\\xAF\\\\xED\\\\xA0\\\\x80\\\\xF4\\\\x90\\\\x80\\\\x80\\\\xE2\\\\x96\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    static std::string_view in;
    in = row.in;
    EXPECT_EQ(captured([](Output& o) { put_quoted_utf8(o, in); }), row.quoted);
    EXPECT_EQ(captured([](Output& o) { put_utf8_text(o, in); }), row.unquoted);
    EXPECT_EQ(captured([](Output& o) { put_json_plain(o, in); }), row.json);
  }
}

}  // namespace
}  // namespace pkt
