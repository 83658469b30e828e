#include "read/text_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "condense/message_capture_test_util.h"
#include "formats/body_stream.h"
#include "formats/tags.h"

namespace pkt {
namespace {

struct Lines {
  const std::vector<std::string>* lines;
  size_t next = 0;

  static bool pull(void* ctx, std::span<const uint8_t>& line) {
    auto& self = *static_cast<Lines*>(ctx);
    if (self.next == self.lines->size()) return false;
    const std::string& l = (*self.lines)[self.next++];
    line = {reinterpret_cast<const uint8_t*>(l.data()), l.size()};
    return true;
  }
};

// Matches `decoded` against `lines`, fed in pieces of `piece` bytes.
TextMatch matched(const std::vector<std::string>& lines, const std::string& decoded,
                  size_t piece = 3) {
  Lines source{&lines};
  TextMatch m;
  m.old = {Lines::pull, &source};
  for (size_t at = 0; at < decoded.size(); at += piece) {
    const std::string part = decoded.substr(at, piece);
    match_text(m, {reinterpret_cast<const uint8_t*>(part.data()), part.size()});
  }
  finish_match(m);
  EXPECT_EQ(source.next, lines.size()) << "every old line is pulled";
  return m;
}

TEST(TextMatch, AllowsExactlyTheConvertersChanges) {
  struct Row {
    std::vector<std::string> old_lines;
    std::string decoded;
  } rows[] = {
      {{}, ""},
      {{"", ""}, ""},
      {{"abc\x01", "def"}, "abc\x01" "def"},
      {{"ab", "", "c\x01"}, "abc\x01"},           // records joined
      {{"abc   \x01"}, "abc\x01"},               // blanks before a mark dropped
      {{"abc ", "  \x01"}, "abc \x01"},            // or only the last ones
      {{"a\xFF" "b"}, "a b"},                     // 255 as a blank
      {{"\xFF\xFF\xFF\xFF\xFFz"}, "\xFF\xFF\xFF\xFF\xFFz"},  // 255 in a coded run
      {{"a \xFF \x01"}, "a\x01"},
      {{"  \x01\x01\x01"}, "  \x01\x01\x01"},     // before a run of marks
      {{"x   "}, "x   "},                         // no mark: the blanks stay
  };
  for (const Row& r : rows) {
    const TextMatch m = matched(r.old_lines, r.decoded);
    EXPECT_FALSE(m.differs) << test_util::hex(r.decoded) << " differs at line "
                            << m.difference.line << " character " << m.difference.column;
  }
}

TEST(TextMatch, FindsWhereTheTextsPart) {
  struct Row {
    std::vector<std::string> old_lines;
    std::string decoded;
    TextDifference want;
  } rows[] = {
      {{"abc\x01"}, "abd\x01", {1, 3, 'c', 'd'}},
      {{"a\x01", "bc\x01"}, "a\x01" "bd\x01", {2, 2, 'c', 'd'}},
      {{"abc"}, "ab", {1, 3, 'c', -1}},              // the body ends early
      {{"ab"}, "abc", {1, 3, -1, 'c'}},              // the body goes on
      {{"abc"}, "abc\x01", {1, 4, -1, 1}},           // a mark of its own
      {{"abc   x"}, "abcx", {1, 4, ' ', 'x'}},       // blanks dropped, no mark
      {{"a b"}, "a\xFF" "b", {1, 2, ' ', 0xFF}},     // a blank is never 255
      {{"a\xFF" "b"}, "a" "b", {1, 2, 0xFF, 'b'}},   // a 255 is never dropped
      {{"ab\x01"}, "a\x01", {1, 2, 'b', 1}},         // no text dropped
  };
  for (const Row& r : rows) {
    const TextMatch m = matched(r.old_lines, r.decoded);
    ASSERT_TRUE(m.differs) << test_util::hex(r.decoded);
    EXPECT_EQ(m.difference.line, r.want.line) << test_util::hex(r.decoded);
    EXPECT_EQ(m.difference.column, r.want.column) << test_util::hex(r.decoded);
    EXPECT_EQ(m.difference.old_char, r.want.old_char) << test_util::hex(r.decoded);
    EXPECT_EQ(m.difference.body_char, r.want.body_char) << test_util::hex(r.decoded);
  }
}

// Whatever the condenser makes of a text, what the body decodes to matches
// the text: verify never reports a faithful conversion as a mismatch, the
// flush points (which cut the blank strip short) included.
TEST(TextMatch, EveryBodyTheCondenserWritesMatchesItsLines) {
  std::mt19937 rng(61);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const char pool[] = {' ', ' ', ' ', '\x01', '\xFF', 'a', 'b', 'L', 'V', '\xFE'};
  for (int message = 0; message < 300; ++message) {
    SCOPED_TRACE(message);
    std::vector<std::string> lines(message % 20 == 19 ? 250 : below(12));
    for (std::string& l : lines) {
      const size_t len = below(4) == 0 ? MAX_LINE : below(MAX_LINE + 1);
      while (l.size() < len) l.append(1 + below(7), pool[below(sizeof pool)]);
      l.resize(len);
    }
    test_util::MessageRun run;
    const std::string body = run.message(lines);
    std::string decoded;
    ASSERT_EQ(decode_body(as_bytes(body), decoded).error, BodyError::kNone);
    const TextMatch m = matched(lines, decoded, 1 + below(100));
    ASSERT_FALSE(m.differs) << "line " << m.difference.line << " character "
                            << m.difference.column;
  }
}

}  // namespace
}  // namespace pkt
