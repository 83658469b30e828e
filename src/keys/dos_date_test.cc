#include "keys/dos_date.h"

#include <gtest/gtest.h>

#include "formats/bytes.h"

#include <string_view>


namespace pkt {
namespace {

TEST(DosDate, PackedValuesShowOnlyRealDates) {
  struct Row {
    uint32_t packed;
    const char* shown;  // nullptr: no real date
  } rows[] = {
      {0x1B9FBF7D, "1993-12-31 23:59:58"},
      {0x322543C0, "2005-01-05 08:30:00"},
      {0xDA250000, "2089-01-05 00:00:00"},  // negative as a signed value
      {0x00210000, "1980-01-01 00:00:00"},
      {0x28000000, nullptr},  // the empty text: month 0, day 0
      {0x1C010000, nullptr},  // month 16 carried into the year: month 0
      {0x1B9FBF91, nullptr},  // seconds 99 packed: minute 60
      {0x1B9F1800, "1993-12-31 03:00:00"},  // hour 99 keeps what fits
      {0x1B9F0000 | 0x001E, nullptr},       // seconds field 30: 60 seconds
      {0x305D0000, "2004-02-29 00:00:00"},  // a leap day
      {0x2E5D0000, nullptr},                // 2003-02-29
  };
  for (const Row& r : rows) {
    std::string out;
    const bool real = format_packed_date(static_cast<int32_t>(r.packed), out);
    EXPECT_EQ(real, r.shown != nullptr) << std::hex << r.packed;
    if (real && r.shown) {
      EXPECT_EQ(out, r.shown) << std::hex << r.packed;
    }
  }
}

TEST(DosDate, OldTextsShowOnlyWellFormedRealDates) {
  struct Row {
    std::string_view text;
    const char* shown;
  } rows[] = {
      {"12-31-93 23:59:58", "1993-12-31 23:59:58"},
      {"12/31/93 23.59.59", "1993-12-31 23:59:59"},  // separators are not looked at
      {"01-05-89 00:00:00", "2089-01-05 00:00:00"},
      {"01-05-90 00:00:00", "1990-01-05 00:00:00"},
      {"1-5-93 8:30:00", nullptr},      // not zero-padded
      {"12-31-93", nullptr},            // no time
      {"12-31-93 23:59:58x", nullptr},  // too long
      {"13-01-93 00:00:00", nullptr},
      {"02-30-93 00:00:00", nullptr},
      {"12-31-93 24:00:00", nullptr},
      {"12-31-93 23:59:60", nullptr},
      {" 2-31-93 23:59:58", nullptr},  // a blank for a leading zero
      {"", nullptr},
  };
  for (const Row& r : rows) {
    std::string out;
    const bool real = format_old_date(as_bytes(r.text), out);
    EXPECT_EQ(real, r.shown != nullptr) << r.text;
    if (real && r.shown) {
      EXPECT_EQ(out, r.shown) << r.text;
    }
  }
}

}  // namespace
}  // namespace pkt
