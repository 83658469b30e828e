/*
 * Turns a typed message number or range into a MessageRange, and gives a user-facing complaint
 * that quotes the text when it is malformed.
 */
#include "dump/message_ranges.h"

#include <charconv>

namespace pkt {

int64_t counting_number(std::string_view text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return n >= 1 && n <= kLargestNumber ? n : 0;
}

std::string parse_message_range(std::string_view text, MessageRange& range) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    range = {counting_number(text), counting_number(text)};
    return range.first ? "" : quoted + " is no message number (1, 2, ...)";
  }
  const std::string_view to = text.substr(dash + 1);
  // "N-" leaves last at 0, which means open. A second dash stays in `to`, so "3-4-5" fails because
  // counting_number("4-5") is 0.
  range = {counting_number(text.substr(0, dash)), to.empty() ? 0 : counting_number(to)};
  if (range.first == 0 || (!to.empty() && range.last == 0)) {
    return quoted + " is no message range (N-M from N to M, N- from N to the last)";
  }
  if (!range.open() && range.last < range.first) {
    return quoted + " is no message range: it ends before it begins";
  }
  return "";
}

}  // namespace pkt
