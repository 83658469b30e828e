/*
 * Checks the two line builders against fixed texts: closing_line's digit grouping, singular and
 * plural, and a problems clause only when there are problems; progress_line with a known total,
 * with an unknown total given as -1, and in the singular.
 */
#include "export/export_progress.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(ExportProgress, ClosingLineGroupsDigitsAndNamesProblemsOnlyWhenThere) {
  struct Case {
    ExportTally tally;
    const char* line;
  } cases[] = {
      {{1234, 56, 2}, "1,234 messages exported, 56 already there, 2 with problems"},
      {{0, 0, 0}, "0 messages exported, 0 already there"},
      {{1, 999, 0}, "1 message exported, 999 already there"},
      {{1234567, 1000, 1}, "1,234,567 messages exported, 1,000 already there, 1 with problems"},
  };
  for (const Case& c : cases) EXPECT_EQ(closing_line(c.tally), c.line);
}

TEST(ExportProgress, ProgressLineLeavesOutATotalNotKnown) {
  EXPECT_EQ(progress_line(1234, 5000, 2345), "1,234 of 5,000 messages, 2,345 a second");
  EXPECT_EQ(progress_line(1234, -1, 100), "1,234 messages, 100 a second");
  // With no total, "message" is singular because done is 1.
  EXPECT_EQ(progress_line(1, -1, 0), "1 message, 0 a second");
  // With a total of 1 the word is singular although none are done.
  EXPECT_EQ(progress_line(0, 1, 0), "0 of 1 message, 0 a second");
}

}  // namespace
}  // namespace pkt
