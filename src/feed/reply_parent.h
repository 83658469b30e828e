// The message a reply answers, found from what the reply itself shows. A
// packet names no parent; but people quoted what they answered, marking
// each quoted line with the quoted author's initials and ">" (" AB> text")
// or with "> " alone, nested one ">" more for each quote of a quote
// (" AB>> text", ">> text"), sometimes after a line that names the quoted
// author ("Anna wrote:", "In a message to All, Anna said:"); and they
// addressed the reply to that author. Quoting tools re-wrapped lines as
// they pleased.
//
// So the parent of a message, among the earlier messages of its
// conversation (earlier by date, then by Message-ID hash; a message with
// no real date after every dated one), is:
//   1. the one whose own lines (those it does not quote) the message quotes
//      at the first level of quoting the most: quoted and own text are
//      compared as runs of three words, once the marks are off and lines
//      are joined with blanks collapsed, so a re-wrapped quote still
//      matches. A quote marked with initials counts only for a message of
//      an author with those initials. Deeper quotes are left out: they
//      quote the parent's parent, through the parent;
//   2. else the latest one by the author a quote's introducing line names;
//   3. else the latest one by an author with the initials of the first
//      quote marked with them (a quote too short to compare);
//   4. else the latest one by the person the message is addressed to;
//   5. else the conversation's first message.
// The first message answers none. Names are compared by their fold
// (read/name_fold.h). The order the messages are given in does not matter.
//
// Memory: a message is kept as a fingerprint of at most kOwnKept hashes of
// its own runs of words (a fixed sample of them when it has more, the same
// sample whatever message quotes it) and kQuotedKept of its quoted ones,
// and a few hashed names; only the kConsidered latest earlier messages and
// the first are looked at for each message.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pkt {

struct ReplyPrint {
  // fold_name hashes; 0 for no name.
  uint32_t author = 0;
  uint32_t author_first = 0;  // the author's first word, as "Anna wrote:" names her
  uint32_t addressee = 0;
  uint32_t intro = 0;         // the name in the last line that introduces a quote
  // The author's initials, folded, packed a byte each: of every word, and
  // of the first and last words.
  uint32_t initials_all = 0;
  uint32_t initials_ends = 0;
  // Hashes of the own runs of words, sorted, those whose low own_shift
  // bits are 0 where there are more than kOwnKept.
  std::vector<uint32_t> own;
  uint8_t own_shift = 0;
  // Hashes of the runs quoted at the first level, with the initials that
  // marked them (0 for none), sorted; sampled as the own runs are.
  struct Quoted {
    uint32_t hash = 0;
    uint32_t initials = 0;
    auto operator<=>(const Quoted&) const = default;
  };
  std::vector<Quoted> quoted;
  uint8_t quoted_shift = 0;
  uint32_t first_initials = 0;  // of the first quote marked with initials
};

// What a message is ordered and matched by.
struct ReplyMessage {
  // The packed DOS date, or kUndated.
  uint32_t date = 0;
  std::array<char, 32> hash{};  // message_id.h's hash
  ReplyPrint print;
};

constexpr uint32_t kUndated = 0xFFFFFFFFu;
constexpr size_t kOwnKept = 64;
constexpr size_t kQuotedKept = 64;
constexpr size_t kConsidered = 64;

// How deeply LINE (one line of a text, without its end) is quoted: 0 for
// a line of the message's own, 1 for " AB> text" or "> text", 2 for
// " AB>> text", ">> text" or "> AB> text", and so on.
int quote_depth(std::string_view line);

// The fingerprint of a message from FROM to TO with TEXT (code page 437,
// lines ended by the line-break mark).
ReplyPrint reply_print(std::string_view from, std::string_view to, std::string_view text);

// The parent of each message of one conversation, by its place in
// MESSAGES (whose hashes differ); -1 for the first message.
std::vector<int32_t> reply_parents(std::span<const ReplyMessage> messages);

}  // namespace pkt
