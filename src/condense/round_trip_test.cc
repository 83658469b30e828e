// Whatever the lines hold, the body the condenser writes must be exactly the
// bytes of the one-character-at-a-time reference, well formed, and decode to
// the lines' text with no change but the ones the converter makes (checked
// by the reading library's text match).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "condense/message_capture_test_util.h"
#include "condense/reference_condenser_test_util.h"
#include "formats/body_stream.h"
#include "formats/tags.h"
#include "read/text_match.h"

namespace pkt {
namespace {

using test_util::MessageRun;

class TextGen {
 public:
  explicit TextGen(uint32_t seed) : rng_(seed) {}

  // Only the engine's raw output is used, so the texts are the same with
  // every standard library.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  char special() {
    static const char pool[] = {' ', '\x01', '\xFE', '\xFF', 'V', 'L', '=', 'm'};
    return pool[below(sizeof pool)];
  }

  std::string text(size_t target) {
    std::string t;
    while (t.size() < target) {
      switch (below(8)) {
        case 0: {  // a run, now and then long enough to span records
          const uint32_t longest = below(4) == 0 ? 400 : 12;
          t.append(1 + below(longest), special());
          break;
        }
        case 1:  // trailing blanks
          t.append(1 + below(8), ' ');
          t += '\x01';
          break;
        case 2:
          t += TAG_TEXTS[below(4)];
          break;
        case 3: {  // the start of a tag, cut short
          const std::string_view tag = TAG_TEXTS[below(4)];
          t += tag.substr(0, 1 + below(static_cast<uint32_t>(tag.size() - 1)));
          break;
        }
        case 4:
          t += special();
          break;
        case 5:
          t += static_cast<char>(below(256));
          break;
        default:
          for (uint32_t n = 1 + below(10); n != 0; --n) t += static_cast<char>('a' + below(26));
          t += ' ';
          break;
      }
    }
    return t;
  }

  // Cuts a text into line records, empty and full ones among them.
  std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t len = below(3) == 0 ? MAX_LINE : below(MAX_LINE + 1);
      lines.push_back(text.substr(at, len));
      at += lines.back().size();
    }
    return lines;
  }

 private:
  std::mt19937 rng_;
};

// Whether `decoded` is the lines' text as the converter changes it.
bool matches_lines(const std::string& decoded, const std::vector<std::string>& lines) {
  struct Source {
    const std::vector<std::string>& lines;
    size_t next = 0;
  } source{lines};
  TextMatch m;
  m.old = {[](void* ctx, std::span<const uint8_t>& line) {
             auto& src = *static_cast<Source*>(ctx);
             if (src.next == src.lines.size()) return false;
             line = as_bytes(src.lines[src.next++]);
             return true;
           },
           &source};
  match_text(m, as_bytes(decoded));
  finish_match(m);
  return !m.differs;
}

TEST(CondenseRoundTrip, BodiesAreWellFormedAndGiveBackTheText) {
  TextGen gen(20240615);
  for (int message = 0; message < 600; ++message) {
    SCOPED_TRACE(message);
    // Every tenth message is long, most of them past one or more flushes.
    const size_t size = message % 10 == 9 ? 2 * BUFFSIZE + gen.below(3 * BUFFSIZE) : gen.below(800);
    const std::vector<std::string> lines = gen.records(gen.text(size));

    MessageRun run;
    const std::string body = run.message(lines);
    MessageRun reference(test_util::reference_SCANLINE);
    ASSERT_EQ(test_util::hex(body), test_util::hex(reference.message(lines)));
    ASSERT_EQ(run.buf.error, 0);
    ASSERT_EQ(run.buf.RECORDS, static_cast<int32_t>(body.size()));
    const auto& writes = run.capture.writes;
    for (size_t i = 0; i < writes.size(); ++i) {
      ASSERT_FALSE(writes[i].empty());
      if (i + 1 < writes.size()) {
        ASSERT_EQ(writes[i].size(), BUFFSIZE);
      }
    }

    std::string decoded;
    const BodyStatus status = decode_body(as_bytes(body), decoded);
    ASSERT_EQ(status.error, BodyError::kNone)
        << body_error_text(status.error) << " at " << status.offset;
    ASSERT_TRUE(matches_lines(decoded, lines));
  }
}

}  // namespace
}  // namespace pkt
