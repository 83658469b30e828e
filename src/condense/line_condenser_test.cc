#include "condense/line_condenser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "condense/message_capture_test_util.h"
#include "formats/body_stream.h"
#include "formats/tags.h"

namespace pkt {
namespace {

using test_util::hex;
using test_util::MessageRun;
using test_util::repeat;

const std::string kMark = "\x01";
const std::string kQd(QDTAG);
const std::string kPl(PLTAG);
const std::string kLark(LARKPOSTTAG);
const std::string kQdMail(QDMAILTAG);

struct Row {
  const char* what;
  std::vector<std::string> lines;  // the line records of one message
  std::string expected;            // body bytes in hex
  char filler = '\0';              // what each record holds after its text
};

// One message per row, from an empty buffer to the final flush.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"abc, five blanks, mark", {"abc" + repeat(5, ' ') + kMark}, "61 62 63 01"},
      {"abc, three blanks, mark", {"abc   " + kMark}, "61 62 63 01"},
      {"five a's, six b's", {"aaaaabbbbbb"}, "FF 05 61 62 FF 05 62"},
      {"five a's, four b's", {"aaaaabbbb"}, "FF 05 61 62 62 62 62"},
      // The blank after the run of x's is handled in the run's pass, as a
      // literal; the strip then takes only the run code of blanks.
      {"five x's, six blanks, mark", {"xxxxx" + repeat(6, ' ') + kMark}, "FF 05 78 20 01"},
      {"one blank, mark", {" " + kMark}, "20 01"},
      {"three blanks, mark", {"   " + kMark}, "20 20 01"},
      {"q, three blanks, mark", {"q   " + kMark}, "71 20 01"},
      {"six marks", {repeat(6, '\x01')}, "FF 06 01"},
      {"abc, two blanks, five marks", {"abc  " + repeat(5, '\x01')}, "61 62 63 20 20 FF 05 01"},
      {"five blanks, five marks", {repeat(5, ' ') + repeat(5, '\x01')}, "01 01 01 01 01"},
      {"one character 255", {"\xFF"}, "20"},
      {"five characters 255, z", {repeat(5, '\xFF') + "z"}, "FF 05 FF 7A"},
      {"three characters 255, z", {repeat(3, '\xFF') + "z"}, "20 20 20 7A"},
      {"character 254, x", {"\xFE" "x"}, "FE 78"},
      {"QDTAG, mark", {kQd + kMark}, "FF 02 6D 01"},
      {"PLTAG, blank, node, mark", {kPl + " node" + kMark}, "FF 00 3A 20 6E 6F 64 65 01"},
      {"LARKPOSTTAG, blank, 2, mark", {kLark + " 2" + kMark}, "FF 01 74 20 32 01"},
      {"QDMAILTAG, mark", {kQdMail + kMark}, "FF 03 6C 01"},
      {"QDTAG, four m's", {kQd + "mmmm"}, "FF 02 FF 05 6D"},
      {"x, blank, QDTAG, three m's", {"x " + kQd + "mmm"}, "78 20 FF 02 6D 6D 6D 6D"},
      // The tag code and its literal m end the buffer like a run code but
      // are none: the m's of the next record are not merged into them.
      {"x, blank, QDTAG / three m's, mark", {"x " + kQd, "mmm" + kMark}, "78 20 FF 02 6D 6D 6D 6D 01"},
      {"LARKPOSTTAG, blank, LARKPOSTTAG", {kLark + " " + kLark},
       "FF 01 74 20 4C 61 72 6B 70 6F 73 74"},
      {"three V's, QDTAG", {"VVV" + kQd}, "56 56 56 FF 02 6D"},
      // The tag's own V is the fifth of a run: no occurrence is coded.
      {"four V's, QDTAG", {"VVVV" + kQd}, "FF 05 56 " + hex(kQd.substr(1))},
      {"three L's, LARKPOSTTAG", {"LLL" + kLark}, "4C 4C 4C FF 01 74"},
      {"ab, ten equals signs / six equals signs, mark", {"ab" + repeat(10, '='), repeat(6, '=') + kMark},
       "61 62 FF 10 3D 01"},
      // Exactly three bytes held are not merged.
      {"ten equals signs / six equals signs, mark", {repeat(10, '='), repeat(6, '=') + kMark},
       "FF 0A 3D FF 06 3D 01"},
      {"ab, five blanks (record holds blanks after)", {"ab     "}, "61 62 FF 05 20", ' '},
      {"ab, five hyphens (record holds hyphens after)", {"ab-----"}, "61 62 FF 05 2D", '-'},
      {"abc, blank, mark / def", {"abc " + kMark, "def"}, "61 62 63 01 64 65 66"},
      {"five characters 255, two blanks, mark", {repeat(5, '\xFF') + "  " + kMark}, "FF 05 FF 01"},
      {"five characters 255, a, four b's", {repeat(5, '\xFF') + "abbbb"}, "FF 05 FF 61 62 62 62 62"},
      {"an empty line", {""}, ""},
  };
  return table;
}

TEST(LineCondenser, CondensesEveryTableRow) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    MessageRun run;
    for (const std::string& l : row.lines) run.line(l, row.filler);
    run.finish();
    EXPECT_EQ(hex(run.capture.body()), row.expected);
    EXPECT_EQ(run.buf.RECORDS, static_cast<int32_t>(run.capture.body().size()));
  }
}

// Every run code in a well-formed body, as (count, character).
std::vector<std::pair<int, char>> run_codes(const std::string& body) {
  std::vector<std::pair<int, char>> runs;
  for (size_t i = 0; i < body.size();) {
    if (static_cast<uint8_t>(body[i]) != 255) {
      ++i;
    } else if (static_cast<uint8_t>(body[i + 1]) <= 3) {
      i += 2;
    } else {
      runs.emplace_back(static_cast<uint8_t>(body[i + 1]), body[i + 2]);
      i += 3;
    }
  }
  return runs;
}

// A run over three or more records would need a count above 255 if merged
// whole; the held run code is left as it is and the new run stands alone.
TEST(LineCondenser, MergeNeverGoesBeyond255) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::pair<int, char>> runs;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"three records of 127",
       {repeat(127, '='), repeat(127, '='), repeat(127, '=')},
       // The first is all the buffer holds, so only the third merges.
       {{127, '='}, {254, '='}},
       repeat(381, '=')},
      {"after a prefix: 254, then 127 alone",
       {"ab" + repeat(125, '='), repeat(127, '='), repeat(127, '=')},
       {{252, '='}, {127, '='}},
       "ab" + repeat(379, '=')},
      {"a merge up to exactly 255, then a run of 3 as literals",
       {"ab" + repeat(125, '='), repeat(127, '='), "===", "==="},
       {{255, '='}},
       "ab" + repeat(258, '=')},
      {"blanks: the strip takes only the last run code",
       {"ab" + repeat(125, ' '), repeat(127, ' '), repeat(127, ' '), kMark},
       {{252, ' '}},
       "ab" + repeat(252, ' ') + kMark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageRun run;
    const std::string body = run.message(c.lines);
    std::string text;
    ASSERT_EQ(decode_body(as_bytes(body), text).error, BodyError::kNone);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(run_codes(body), c.runs);
  }
}

TEST(LineCondenser, LineLongerThanARecordIsCut) {
  MessageRun run;
  const std::string line = repeat(200, 'x');
  SCANLINE(run.buf, as_bytes(line));
  run.finish();
  EXPECT_EQ(hex(run.capture.body()), "FF 7F 78");
}

}  // namespace
}  // namespace pkt
