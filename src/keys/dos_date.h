// Dates as the system keeps them: a packed DOS date and time, or the text
// of an old record. Both are unpacked here, and only here, into a calendar
// date and a time of day; the tool shows a real one as
// "YYYY-MM-DD HH:MM:SS". Anything else the caller shows as it is stored (a
// packed value in hexadecimal, an old date text quoted), since the
// converter packs malformed texts as they stand and a reader must not
// pretend they meant a date.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace pkt {

// To the second, in no zone: a DOS date is the sender's local time.
struct DosDateTime {
  std::chrono::year_month_day date;
  unsigned hour = 0, minute = 0, second = 0;
};

// A packed DOS date and time (date word high, time word low). False when it
// is no real date: month or day out of range for the year, hour above 23,
// minute above 59, or seconds above 58.
bool unpack_packed_date(int32_t packed, DosDateTime& out);

// An old date text "MM-DD-YY HH:MM:SS": 17 characters, two digits at each
// field's place (the separators may be anything), years 00 to 89 meaning
// 2000 to 2089 and 90 to 99 meaning 1990 to 1999, as the converter reads
// them. False for any other text, or when it is no real date.
bool unpack_old_date(std::span<const uint8_t> text, DosDateTime& out);

// Either unpacked and shown as "YYYY-MM-DD HH:MM:SS"; false, and `out`
// untouched, when it is no real date.
bool format_packed_date(int32_t packed, std::string& out);
bool format_old_date(std::span<const uint8_t> text, std::string& out);

}  // namespace pkt
