#include "keys/dos_date.h"

#include <cstdio>

#include "keys/pack_date.h"

namespace pkt {

namespace {

struct DateTime {
  unsigned year, month, day, hour, minute, second;
};

bool leap(unsigned year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool real(const DateTime& t) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.month < 1 || t.month > 12 || t.day < 1) return false;
  const unsigned last = days[t.month - 1] + (t.month == 2 && leap(t.year) ? 1 : 0);
  return t.day <= last && t.hour < 24 && t.minute < 60 && t.second < 60;
}

bool format(const DateTime& t, std::string& out) {
  if (!real(t)) return false;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u",
                              t.year, t.month, t.day, t.hour, t.minute, t.second);
  out.assign(text, static_cast<size_t>(n));
  return true;
}

// The two digits at 1-based position p, or -1.
int two_digits(std::span<const uint8_t> text, size_t p) {
  const uint8_t hi = text[p - 1], lo = text[p];
  if (hi < '0' || hi > '9' || lo < '0' || lo > '9') return -1;
  return (hi - '0') * 10 + (lo - '0');
}

}  // namespace

bool format_packed_date(int32_t packed, std::string& out) {
  const auto value = static_cast<uint32_t>(packed);
  const uint32_t date = value >> 16, time = value & 0xFFFF;
  const DateTime t = {1980 + (date >> 9), (date >> 5) & 15, date & 31,
                      time >> 11, (time >> 5) & 63, (time & 31) * 2};
  return format(t, out);
}

bool format_old_date(std::span<const uint8_t> text, std::string& out) {
  constexpr size_t kLength = 17;
  if (text.size() != kLength) return false;
  int field[6];
  for (size_t i = 0; i < 6; ++i) {
    field[i] = two_digits(text, 1 + 3 * i);
    if (field[i] < 0) return false;
  }
  const auto year = static_cast<unsigned>(widen_year(field[2]));
  const DateTime t = {year,
                      static_cast<unsigned>(field[0]),
                      static_cast<unsigned>(field[1]),
                      static_cast<unsigned>(field[3]),
                      static_cast<unsigned>(field[4]),
                      static_cast<unsigned>(field[5])};
  return format(t, out);
}

}  // namespace pkt
