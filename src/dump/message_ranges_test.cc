/*
 * Checks the ranges parse_message_range reads from the accepted forms, and the exact complaint
 * each malformed text gets.
 */
#include "dump/message_ranges.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(MessageRanges, NumbersAndRangesAsTyped) {
  // The last row shows that kLargestNumber itself is still accepted. "10-" reads as last 0, the
  // open range.
  struct Row {
    std::string_view text;
    int64_t first, last;
  } rows[] = {
      {"5", 5, 5},
      {"5-7", 5, 7},
      {"7-7", 7, 7},
      {"10-", 10, 0},
      {"1-1000000000000000", 1, kLargestNumber},
  };
  for (const Row& r : rows) {
    MessageRange range;
    EXPECT_EQ(parse_message_range(r.text, range), "") << r.text;
    EXPECT_EQ(range.first, r.first) << r.text;
    EXPECT_EQ(range.last, r.last) << r.text;
  }
}

TEST(MessageRanges, WhatIsWrongWithAMalformedOne) {
  // Text without a dash gets the number complaint, even when it is empty. Text with a dash gets
  // the range complaint, so "-5" counts as a range with no first number, not as a negative number.
  const std::string number = " is no message number (1, 2, ...)";
  const std::string range = " is no message range (N-M from N to M, N- from N to the last)";
  struct Row {
    std::string_view text;
    std::string complaint;
  } rows[] = {
      {"0", "'0'" + number},
      {"", "''" + number},
      {"+3", "'+3'" + number},
      {"1000000000000001", "'1000000000000001'" + number},
      {"-5", "'-5'" + range},
      {"-", "'-'" + range},
      {"0-3", "'0-3'" + range},
      {"3-x", "'3-x'" + range},
      {"3--", "'3--'" + range},
      {"3-4-5", "'3-4-5'" + range},
      {"1-1000000000000001", "'1-1000000000000001'" + range},
      {"7-5", "'7-5' is no message range: it ends before it begins"},
  };
  for (const Row& r : rows) {
    MessageRange parsed;
    EXPECT_EQ(parse_message_range(r.text, parsed), r.complaint);
  }
}

}  // namespace
}  // namespace pkt
