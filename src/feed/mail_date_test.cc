#include "feed/mail_date.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(MailDate, WritesEachForm) {
  const struct {
    uint32_t packed;
    const char* header;
    const char* asctime;
    const char* iso;
    int64_t seconds;  // since 1970, the date read as UTC
  } cases[] = {
      {0x1B9FBF7D, "Fri, 31 Dec 1993 23:59:58 -0000", "Fri Dec 31 23:59:58 1993",
       "1993-12-31T23:59:58", 757382398},
      // 1994-03-14 09:26:52; a day below 10 is padded by a blank in asctime.
      {0x1C6E4B5A, "Mon, 14 Mar 1994 09:26:52 -0000", "Mon Mar 14 09:26:52 1994",
       "1994-03-14T09:26:52", 763637212},
      {0x322543C0, "Wed, 05 Jan 2005 08:30:00 -0000", "Wed Jan  5 08:30:00 2005",
       "2005-01-05T08:30:00", 1104913800},
      // Leap days, the 2000 one included, and the first and last packable years.
      {0x285D0000, "Tue, 29 Feb 2000 00:00:00 -0000", "Tue Feb 29 00:00:00 2000",
       "2000-02-29T00:00:00", 951782400},
      {0x00210000, "Tue, 01 Jan 1980 00:00:00 -0000", "Tue Jan  1 00:00:00 1980",
       "1980-01-01T00:00:00", 315532800},
      {0xFF9F0000, "Sat, 31 Dec 2107 00:00:00 -0000", "Sat Dec 31 00:00:00 2107",
       "2107-12-31T00:00:00", 4354732800},
  };
  for (const auto& c : cases) {
    MailDate d;
    ASSERT_TRUE(mail_date(static_cast<int32_t>(c.packed), d)) << std::hex << c.packed;
    EXPECT_EQ(d.header, c.header);
    EXPECT_EQ(d.asctime, c.asctime);
    EXPECT_EQ(d.iso, c.iso);
    EXPECT_EQ(d.seconds, c.seconds) << c.iso;
  }
}

// The export's own time, for the separator of a message with no real date.
TEST(MailDate, WritesAMomentAsTheSeparatorDoes) {
  const struct {
    int64_t seconds;
    const char* asctime;
  } cases[] = {
      {0, "Thu Jan  1 00:00:00 1970"},
      {763637212, "Mon Mar 14 09:26:52 1994"},
      {951868799, "Tue Feb 29 23:59:59 2000"},
      {1797543600, "Thu Dec 17 21:40:00 2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(asctime_at(c.seconds), c.asctime) << c.seconds;
}

TEST(MailDate, RefusesWhatIsNoRealDate) {
  // The non-padded old text packed, month 0 of 1994, 1993-02-29, minute 60,
  // the empty old text packed (month and day 0).
  for (uint32_t packed : {0x37F7F000u, 0x1C010000u, 0x1A5D0000u, 0x1B9FBF9Eu, 0x28000000u}) {
    MailDate d;
    EXPECT_FALSE(mail_date(static_cast<int32_t>(packed), d)) << std::hex << packed;
    EXPECT_TRUE(d.header.empty());
  }
}

}  // namespace
}  // namespace pkt
