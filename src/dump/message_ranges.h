// Message and record numbers as typed on pktdump's command line, and the
// messages show is asked for: single numbers and ranges, "N", "N-M" (N to
// M) and "N-" (N to the last message).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pkt {

// Message and record numbers stop far past what any file can hold (a
// pointer file of this many records would take 192 PB), so that no offset
// or range computed from one can overflow.
constexpr int64_t kLargestNumber = 1'000'000'000'000'000;

// A number from 1 to kLargestNumber, or 0 when `text` is not one.
int64_t counting_number(std::string_view text);

struct MessageRange {
  int64_t first = 1;
  int64_t last = 0;  // 0: to the last message, whichever that is
  bool open() const { return last == 0; }
};

// Reads "N", "N-M" or "N-" into `range`. Returns what is wrong with `text`
// when it is none of them, a line for the user; empty when it is one.
std::string parse_message_range(std::string_view text, MessageRange& range);

}  // namespace pkt
