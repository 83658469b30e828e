/*
 * Tests date_prefix and MessageFilter::takes. date_prefix accepts only a four-digit year, a
 * year-month, or a full calendar date, and on success it hands back exactly the accepted text.
 * takes matches a conference after folding case and blanks, and a date against since/until bounds
 * that are widened to whole months and days. Clearing both bounds lets a message without a date
 * through.
 */
#include "dump/message_filter.h"

#include <gtest/gtest.h>

#include "formats/bytes.h"

namespace pkt {
namespace {

// Leap days follow the Gregorian rule: 1996 and 2000 have February 29, while 1900 and 1995 do not.
// Months and days need two digits, and nothing may trail the date.
TEST(MessageFilter, DatesAreWholeYearsMonthsOrDaysOfTheCalendar) {
  const struct {
    std::string_view text;
    bool date;
  } cases[] = {
      {"1994", true},         {"1994-03", true},      {"1994-03-31", true},
      {"1996-02-29", true},   {"2000-02-29", true},   {"1900-02-29", false},
      {"1995-02-29", false},  {"1994-04-31", false},  {"1994-00", false},
      {"1994-13", false},     {"1994-03-00", false},  {"94", false},
      {"1994-3", false},      {"1994-03-1", false},   {"1994/03", false},
      {"1994-03-01T", false}, {"", false},            {"19x4", false},
  };
  for (const auto& c : cases) {
    std::string prefix;
    EXPECT_EQ(date_prefix(c.text, prefix), c.date) << c.text;
    if (c.date) {
      EXPECT_EQ(prefix, c.text);
    }
  }
}

TEST(MessageFilter, TakesTheConferencesAndTheWholeDaysOfItsBounds) {
  MessageFilter f;
  f.conferences = {folded_conference(as_bytes("GENERAL")),
                   folded_conference(as_bytes("\x8E\x99\x9A TALK"))};
  // "1994-03" is a whole month, so it reaches back to March 1. "1994-06-30" reaches to the end of
  // that day, so 23:59:58 on it is taken and 1994-07-01 00:00:00 is not.
  f.since = "1994-03";
  f.until = "1994-06-30";
  const struct {
    std::string_view conference, date;
    bool taken;
  } cases[] = {
      {"GENERAL", "1994-03-01 00:00:00", true},
      {"general", "1994-06-30 23:59:58", true},      // the last day whole
      {"\x84\x94\x81 talk", "1994-05-05 05:05:04", true},  // äöü: ÄÖÜ folded
      {" \x84\x94\x81  TALK\xFF", "1994-05-05 05:05:04", true},  // blanks folded too
      {"\x84\x94\x81TALK", "1994-05-05 05:05:04", false},  // a blank fewer
      {"GENERAL", "1994-02-28 23:59:58", false},
      {"GENERAL", "1994-07-01 00:00:00", false},
      {"GENERAL", "", false},  // no real date is in no range
      {"FARMING", "1994-04-01 00:00:00", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.takes(as_bytes(c.conference), c.date), c.taken) << c.conference << " " << c.date;
  }
  // Without bounds, a message with no date is taken.
  f.since.clear();
  f.until.clear();
  EXPECT_TRUE(f.takes(as_bytes("GENERAL"), ""));
  EXPECT_TRUE(MessageFilter{}.takes_all());
}

}  // namespace
}  // namespace pkt
