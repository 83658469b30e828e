#include "keys/pack_date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "formats/bytes.h"
#include "formats/tags.h"

namespace pkt {
namespace {

uint32_t pack(std::string_view text) {
  return static_cast<uint32_t>(PACKDATE(as_bytes(text)));
}

struct PackRow {
  std::string_view text;
  uint32_t packed;
};

// Date word high, time word low.
constexpr PackRow kRows[] = {
    {"12-31-93 23:59:58", 0x1B9FBF7D},
    {"01-05-05 08:30:00", 0x322543C0},
    {"01-05-89 00:00:00", 0xDA250000},  // 2089
    {"01-05-90 00:00:00", 0x14250000},  // 1990
    {"12-31-93", 0x1B9F0000},           // no time at all
    {"12-31-9", 0x3B9F0000},            // year text "9" alone: 2009
    {"", 0x28000000},                   // year 2000, all else 0
    {"12-31-93 23:59:99", 0x1B9FBF91},  // second 49 overflows into minute
    {"12-31-93 99:00:00", 0x1B9F1800},  // hour 99 keeps only 3
    {"16-01-93 00:00:00", 0x1C010000},  // month 16 carries into the year
    // Not zero-padded, cut at the fixed positions all the same:
    // "1-" 0, "-9" 65527, " 8" 2008, "30", "00", "" 0.
    {"1-5-93 8:30:00", 0x37F7F000},
    // Other field texts.
    {"$C-31-93 23:59:58", 0x1B9FBF7D},  // "$C" is month 12
    {"$c-31-93 23:59:58", 0x1B9FBF7D},
    {" 1- 5- 5  8:30: 0", 0x322543C0},  // blanks for leading zeros
    {"1 -05-05 08:30:00", 0x320543C0},  // trailing blank: month 0
    {"+1-05-05 08:30:00", 0x322543C0},
    // "-1" is month 65535, and 65535 * 32 wraps to 65504, that is -32:
    // (25 * 512 + 65504 + 5) mod 65536 = 0x31E5.
    {"-1-05-05 08:30:00", 0x31E543C0},
    // "-1" is year 65535, not below 90, so 1899: (-81 * 512 + 32 + 5) mod
    // 65536 = 0x5E25.
    {"01-05--1 00:00:00", 0x5E250000},
    {"01-05-05 08:30:00 and more", 0x322543C0},  // past 17 never matters
    {"01-05-05 08:30:001", 0x322543C0},
    {"01/05/05T08.30.00", 0x322543C0},  // separators never examined
    {"ab-05-05 08:30:00", 0x320543C0},  // letters: month 0
    {"\t1-05-05 08:30:00", 0x320543C0},  // only character 32 is a blank
    {"  -05-05 08:30:00", 0x320543C0},   // blanks only
    {"- -05-05 08:30:00", 0x320543C0},   // lone sign
    {"$ -05-05 08:30:00", 0x320543C0},   // lone dollar
    {"$G-05-05 08:30:00", 0x320543C0},   // not a hexadecimal digit
    {"1$-05-05 08:30:00", 0x320543C0},   // dollar after a digit
    {"1+-05-05 08:30:00", 0x320543C0},   // sign after a digit
    {"01-05-05 08:30:0", 0x322543C0},    // second text "0" alone
    {"01-05-05 08:30:5", 0x322543C2},    // second text "5" alone: 5 / 2
    {"01-05-05 08:30:", 0x322543C0},     // second text empty
};

TEST(PackDateTest, Rows) {
  for (const PackRow& row : kRows) {
    EXPECT_EQ(pack(row.text), row.packed) << '"' << row.text << '"';
  }
}

TEST(PackDateTest, StoredLowByteFirst) {
  uint8_t stored[4];
  put_i32(stored, PACKDATE(as_bytes("12-31-93 23:59:58")));
  EXPECT_EQ(stored[0], 0x7D);
  EXPECT_EQ(stored[1], 0xBF);
  EXPECT_EQ(stored[2], 0x9F);
  EXPECT_EQ(stored[3], 0x1B);
}

TEST(PackDateTest, SignedResult) {
  EXPECT_LT(PACKDATE(as_bytes("01-05-89 00:00:00")), 0);
}

// An independent encoder: the FAT directory entry's date and time as bit
// fields, for values within range.
struct DosDate {
  unsigned day : 5;
  unsigned month : 4;
  unsigned year : 7;  // since 1980
};
struct DosTime {
  unsigned twosecs : 5;
  unsigned minute : 6;
  unsigned hour : 5;
};

uint32_t dos_packed(int year, int month, int day, int hour, int minute,
                    int second) {
  const DosDate d{static_cast<unsigned>(day), static_cast<unsigned>(month),
                  static_cast<unsigned>(year - 1980)};
  const DosTime t{static_cast<unsigned>(second / 2),
                  static_cast<unsigned>(minute), static_cast<unsigned>(hour)};
  const uint32_t date = d.year << 9 | d.month << 5 | d.day;
  const uint32_t time = t.hour << 11 | t.minute << 5 | t.twosecs;
  return date << 16 | time;
}

TEST(PackDateTest, RandomValidDatesMatchDosEncoder) {
  std::mt19937 rng(19930101);
  for (int round = 0; round < 20000; ++round) {
    const int year = 1990 + static_cast<int>(rng() % 100);  // 1990..2089
    const int month = 1 + static_cast<int>(rng() % 12);
    const int day = 1 + static_cast<int>(rng() % 31);
    const int hour = static_cast<int>(rng() % 24);
    const int minute = static_cast<int>(rng() % 60);
    const int second = static_cast<int>(rng() % 60);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", month,
                  day, year % 100, hour, minute, second);
    ASSERT_EQ(pack(text), dos_packed(year, month, day, hour, minute, second))
        << text;
    // Blanks for leading zeros read the same.
    std::snprintf(text, sizeof text, "%2d-%2d-%2d %2d:%2d:%2d", month, day,
                  year % 100, hour, minute, second);
    ASSERT_EQ(pack(text), dos_packed(year, month, day, hour, minute, second))
        << text;
  }
}

}  // namespace
}  // namespace pkt
