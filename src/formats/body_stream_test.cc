/*
 * Tests the body stream decoder on hand-made bytes, both whole through decode_body and in chunks
 * through a BodyDecoder fed by feed_body and ended by finish_body. In the rows, 255 followed by a
 * byte below 4 is a tag code, and 255 followed by a count and a character is a run; the counts
 * seen here run from 5 to 255. The malformed table is shared by two tests. Each row gives the
 * error, the offset of the 255 that begins the bad item, and the text of the items before it. The
 * chunked test requires every chunk size to give exactly what whole decoding gives.
 */
#include "formats/body_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/tags.h"

namespace pkt {
namespace {

// Builds bodies from byte values, so 0x00 and 0xFF need no escapes inside a string literal.
std::string bytes(std::initializer_list<uint8_t> list) {
  return std::string(list.begin(), list.end());
}

// What a tag code yields: its text less the last character. Every tag in tags.h has a size
// asserted above zero, so there is a last character to drop.
std::string text_of(std::string_view tag) {
  return std::string(tag.substr(0, tag.size() - 1));
}

TEST(BodyStream, DecodesWellFormedBodies) {
  struct Row {
    std::string body;
    std::string text;
  };
  // Byte 1, the character that follows a tag in several rows.
  const std::string mark = "\x01";
  // Worked example: FF 02 gives QDTAG less its final m, the 6D byte restores that m, and 01 adds
  // the mark. FF 05 61 gives "aaaaa". FF 05 FF 7A shows that a run's character may itself be 255.
  const std::vector<Row> rows = {
      {"", ""},
      {bytes({0xFF, 0x02, 0x6D, 0x01}), std::string(QDTAG) + mark},
      {bytes({0xFF, 0x01, 0x74}), std::string(LARKPOSTTAG)},
      {bytes({0xFF, 0x03, 0x6C, 0x01}), std::string(QDMAILTAG) + mark},
      {bytes({0xFF, 0x00, 0x3A, 0x20, 0x6E, 0x6F, 0x64, 0x65, 0x01}),
       std::string(PLTAG) + " node" + mark},
      // The run's five m's begin with the tag's own last m.
      {bytes({0xFF, 0x02, 0xFF, 0x05, 0x6D}), std::string(QDTAG) + "mmmm"},
      {bytes({0xFF, 0x06, 0x01}), std::string(6, '\x01')},
      {bytes({0xFF, 0x05, 0xFF, 0x7A}), std::string(5, '\xFF') + "z"},
      {bytes({0x20, 0x20, 0x20, 0x7A}), "   z"},
      {bytes({0x61, 0x62, 0xFF, 0x10, 0x3D, 0x01}), "ab" + std::string(16, '=') + mark},
      {bytes({0xFF, 0x05, 0x61, 0x62, 0xFF, 0x05, 0x62}), "aaaaabbbbbb"},
      // A run's character may be 4, and its count 255.
      {bytes({0xFF, 0x05, 0x04}), std::string(5, '\x04')},
      {bytes({0xFF, 0xFF, 0x2D}), std::string(255, '-')},
      // Every tag stands for its text less the last character.
      {bytes({0xFF, 0x00, 0xFF, 0x01, 0xFF, 0x02, 0xFF, 0x03}),
       text_of(PLTAG) + text_of(LARKPOSTTAG) + text_of(QDTAG) + text_of(QDMAILTAG)},
  };
  for (const Row& row : rows) {
    std::string text;
    const BodyStatus status = decode_body(as_bytes(row.body), text);
    // The status carries the error, and its text is printed when a row fails.
    EXPECT_EQ(status.error, BodyError::kNone) << body_error_text(status.error);
    EXPECT_EQ(text, row.text);
  }
}

// A row that decodes to an error. Decoding stops at the bad item, so only the text before it is
// produced.
struct Malformed {
  const char* what;
  std::string body;
  BodyError error;
  uint64_t offset;     // of the malformed item's 255
  std::string before;  // the text of the items before it
};

// Built once and returned by reference, so both tests walk the same rows. Example: in the third
// row, FF 05 78 gives "xxxxx" and FF 01 gives "Larkpos". FF 04 at offset 5 is then the bad code,
// and "bc" never reaches the text.
const std::vector<Malformed>& malformed() {
  static const std::vector<Malformed> rows = {
      {"255 at the end", bytes({0x61, 0xFF}), BodyError::kEndAfterEscape, 1, "a"},
      {"255 alone", bytes({0xFF}), BodyError::kEndAfterEscape, 0, ""},
      {"255 then 4, after a run and a tag",
       bytes({0xFF, 0x05, 0x78, 0xFF, 0x01, 0xFF, 0x04, 0x62, 0x63}),
       BodyError::kBadCode, 5, "xxxxxLarkpos"},
      {"255 then 4 at the very end", bytes({0x61, 0x62, 0xFF, 0x04}), BodyError::kBadCode, 2, "ab"},
      {"run code without its character", bytes({0x61, 0xFF, 0x06, 0x78, 0xFF, 0x09}),
       BodyError::kCutRunCode, 4, "axxxxxx"},
  };
  return rows;
}

TEST(BodyStream, ReportsMalformedItemAndWhereItBegins) {
  for (const Malformed& row : malformed()) {
    // Labels any failure with the row's description.
    SCOPED_TRACE(row.what);
    std::string text;
    const BodyStatus status = decode_body(as_bytes(row.body), text);
    EXPECT_EQ(status.error, row.error) << body_error_text(status.error);
    EXPECT_EQ(status.offset, row.offset);
    EXPECT_EQ(text, row.before);
  }
}

// Chunk boundaries may fall anywhere, inside items too: every chunk size
// gives the text and the status of decoding the body whole.
TEST(BodyStream, ChunkedDecodingMatchesWhole) {
  // One well-formed body with text, a run of seven blanks, all four tags, and FF FF FF (255 bytes
  // of 255). The malformed bodies follow it, so errors are also checked across chunk splits.
  std::vector<std::string> bodies = {
      bytes({0x61, 0xFF, 0x02, 0x6D, 0x01, 0xFF, 0x07, 0x20, 0xFF, 0x00, 0x3A, 0x62,
             0xFF, 0xFF, 0xFF, 0x63, 0xFF, 0x03, 0x6C, 0xFF, 0x05, 0x01, 0x64})};
  for (const Malformed& row : malformed()) bodies.push_back(row.body);

  for (const std::string& body : bodies) {
    std::string whole_text;
    const BodyStatus whole = decode_body(as_bytes(body), whole_text);
    // Size 1 cuts inside every two- and three-byte item, and the full length feeds the body as one
    // chunk.
    for (size_t size = 1; size <= body.size(); ++size) {
      SCOPED_TRACE(testing::Message() << "body of " << body.size() << ", chunks of " << size);
      std::string text;
      BodyDecoder dec;
      // The sink is a function pointer with a context. The capture-less lambda converts to that
      // pointer and appends to text through ctx.
      dec.out = {[](void* ctx, const uint8_t* data, size_t n) {
                   static_cast<std::string*>(ctx)->append(
                       reinterpret_cast<const char*>(data), n);
                 },
                 &text};
      const std::span<const uint8_t> all = as_bytes(body);
      // The last chunk holds only what remains, since min caps it at the bytes left.
      for (size_t at = 0; at < all.size(); at += size) {
        feed_body(dec, all.subspan(at, std::min(size, all.size() - at)));
      }
      // The status is compared only after finish_body. A body that ends inside an item, such as
      // the lone 255, cannot be known to be cut before its end.
      const BodyStatus status = finish_body(dec);
      EXPECT_EQ(status.error, whole.error);
      EXPECT_EQ(status.offset, whole.offset);
      EXPECT_EQ(text, whole_text);
    }
  }
}

}  // namespace
}  // namespace pkt
