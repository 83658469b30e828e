#include "export/mail_date.h"

#include <chrono>
#include <cstdio>

#include "keys/dos_date.h"

namespace pkt {

namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 0 for Sunday (Sakamoto's method, Gregorian calendar).
unsigned weekday(unsigned y, unsigned m, unsigned d) {
  static const unsigned t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

std::string print(const char* format, auto... values) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, values...);
  return std::string(text, static_cast<size_t>(n));
}

}  // namespace

bool mail_date(int32_t packed, MailDate& out) {
  std::string shown;
  if (!format_packed_date(packed, shown)) return false;
  const auto value = static_cast<uint32_t>(packed);
  const unsigned year = 1980 + (value >> 25), month = (value >> 21) & 15, day = (value >> 16) & 31;
  const unsigned hour = (value >> 11) & 31, minute = (value >> 5) & 63, second = (value & 31) * 2;
  const char* wday = kDays[weekday(year, month, day)];
  const char* mon = kMonths[month - 1];
  out.header = print("%s, %02u %s %04u %02u:%02u:%02u -0000", wday, day, mon, year, hour,
                     minute, second);
  out.asctime = print("%s %s %2u %02u:%02u:%02u %04u", wday, mon, day, hour, minute, second, year);
  const std::chrono::sys_days days = std::chrono::year_month_day(
      std::chrono::year(static_cast<int>(year)), std::chrono::month(month), std::chrono::day(day));
  out.seconds = int64_t{days.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
  out.iso = print("%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute, second);
  return true;
}

}  // namespace pkt
