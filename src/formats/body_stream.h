// The body stream: how the new body file (.PLD) holds one message's text.
// The file is bare bytes, bodies back to back with nothing between them; a
// body is the RECORDS bytes at offset WHERE of its pointer record. A body
// is a sequence of items, each starting right after the one before:
//
//   first byte   then                 item         stands for
//   0..254       -                    literal      that character
//   255          k, 0..3              tag code     TAG_TEXTS[k] less its
//                                                  last character
//   255          n, 5..255, then c    run code     n copies of c
//
// The byte after a 255 is never 4, and a body never ends right after a 255
// or inside a run code. A literal 255 cannot occur: the converter writes
// character 255 as a blank, except inside a run code, whose c may be any
// byte. Byte 1, literal or as a run code's c, is the line-break mark; there
// is no other line separator.
//
// The decoder is fed a body in chunks of any size and keeps only what it has
// seen of an item that a chunk boundary cuts (its start and a run code's
// count), so a body of any length decodes in constant memory. It reads only the bytes it is given; the
// caller says where the body ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pkt {

// The bytes that give the stream its grammar, named here and nowhere else.
constexpr uint8_t ESCAPE = 255;          // begins a tag code or a run code
constexpr uint8_t BAD_CODE = 4;          // never follows an escape
constexpr uint8_t LINE_BREAK_MARK = 1;   // ends a line; there is no other separator
constexpr uint8_t BLANK = 32;            // what character 255 becomes outside a run
constexpr uint8_t RUN_THRESHOLD = 5;     // the shortest run that a run code stands for
constexpr unsigned MAX_RUN_COUNT = 255;  // the longest

// The most text a message may have: what an old message's line records can
// carry (RECORDS is a word: 65,535 records of 127 characters at most).
// Condensing never lengthens a text, so no converted body decodes to more;
// a body that does was made by something else, and a reader that takes it
// whole would let a few bytes of run codes (each 3 bytes for 255
// characters) take any amount of memory.
constexpr uint64_t kMaxMessageText = uint64_t{65535} * 127;

enum class BodyError : uint8_t {
  kNone = 0,        // well formed (so far, while a body is being fed)
  kEndAfterEscape,  // the body ends right after a 255
  kBadCode,         // a 255 followed by 4: neither a tag code nor a run code
  kCutRunCode,      // the body ends after a run code's count, before its c
};

// A short description of the error, for a reader tool's messages.
std::string_view body_error_text(BodyError error);

struct BodyStatus {
  BodyError error = BodyError::kNone;
  // Where the malformed item begins: the offset of its 255 within the body.
  // 0 when there is no error.
  uint64_t offset = 0;
};

// Where decoded text goes, in pieces of any size as items complete. `data`
// is valid only during the call: it may point into the chunk being fed.
struct TextSink {
  void (*write)(void* ctx, const uint8_t* data, size_t n) = nullptr;
  void* ctx = nullptr;
};

// The state of one body being decoded. Start each body with a fresh one.
struct BodyDecoder {
  TextSink out;  // must be set before the first chunk
  uint64_t offset = 0;  // body bytes fed so far
  // The item under way, which a chunk boundary may cut: item_len of its
  // bytes taken so far (0 between items, 1 after its 255, 2 after a run
  // code's count), item_count that count, item_offset where it begins.
  uint8_t item_len = 0;
  uint8_t item_count = 0;
  uint64_t item_offset = 0;
  BodyStatus status;
};

// Decodes the next bytes of the body. Once the body has proved malformed
// nothing more is decoded. Returns false when it is malformed.
bool feed_body(BodyDecoder& dec, std::span<const uint8_t> chunk);

// The body ends here: an item that the end cuts off makes it malformed.
// Returns the final status.
BodyStatus finish_body(BodyDecoder& dec);

// Decodes a whole body held in memory into `text`. On an error `text` holds
// what the items before the malformed one stand for.
BodyStatus decode_body(std::span<const uint8_t> body, std::string& text);

}  // namespace pkt
