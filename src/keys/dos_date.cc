/*
 * Unpacks a packed DOS date and time, or an old record's date text, into a DosDateTime. It is
 * rejected unless real finds every part in range, and otherwise shown as text. The format
 * functions go through the unpackers and assign out only on success.
 */
#include "keys/dos_date.h"

#include <cstdio>

#include "keys/pack_date.h"

namespace pkt {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

bool real(const DosDateTime& t) {
  return t.date.ok() && t.hour < 24 && t.minute < 60 && t.second < 60;
}

std::string shown(const DosDateTime& t) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u",
                              static_cast<int>(t.date.year()),
                              static_cast<unsigned>(t.date.month()),
                              static_cast<unsigned>(t.date.day()), t.hour, t.minute, t.second);
  return std::string(text, static_cast<size_t>(n));
}

// The two digits at 1-based position p, or -1.
int two_digits(std::span<const uint8_t> text, size_t p) {
  // p is 1-based, so the pair is text[p-1] and text[p]; position 16 reads the last two of 17
  // bytes.
  const uint8_t hi = text[p - 1], lo = text[p];
  if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return -1;
  return (hi - '0') * 10 + (lo - '0');
}

}  // namespace

bool unpack_packed_date(int32_t packed, DosDateTime& out) {
  // The cast keeps a negative value's bits, so 0xDA25 still gives year 2089.
  const auto value = static_cast<uint32_t>(packed);
  const uint32_t date = value >> 16, time = value & 0xFFFF;
  // Year from 1980 in bits 9-15 of the date word, month in 5-8, day in 0-4; hour in bits 11-15 of
  // the time word, minute in 5-10, seconds in twos in 0-4: 0x322543C0 gives 2005-01-05 08:30:00.
  const DosDateTime t = {year(static_cast<int>(1980 + (date >> 9))) / month((date >> 5) & 15) /
                             day(date & 31),
                         time >> 11, (time >> 5) & 63, (time & 31) * 2};
  // Rejects month or day 0, or seconds field 30, which is 60 seconds.
  if (!real(t)) return false;
  out = t;
  return true;
}

bool unpack_old_date(std::span<const uint8_t> text, DosDateTime& out) {
  constexpr size_t kLength = 17;
  if (text.size() != kLength) return false;
  unsigned field[6];
  for (size_t i = 0; i < 6; ++i) {
    // Fields start at positions 1, 4, 7, 10, 13 and 16: month, day, year, hour, minute, second.
    const int value = two_digits(text, 1 + 3 * i);
    if (value < 0) return false;
    field[i] = static_cast<unsigned>(value);
  }
  const DosDateTime t = {year(widen_year(static_cast<int>(field[2]))) / month(field[0]) /
                             day(field[1]),
                         field[3], field[4], field[5]};
  if (!real(t)) return false;
  out = t;
  return true;
}

bool format_packed_date(int32_t packed, std::string& out) {
  DosDateTime t;
  if (!unpack_packed_date(packed, t)) return false;
  out = shown(t);
  return true;
}

bool format_old_date(std::span<const uint8_t> text, std::string& out) {
  DosDateTime t;
  if (!unpack_old_date(text, t)) return false;
  out = shown(t);
  return true;
}

}  // namespace pkt
