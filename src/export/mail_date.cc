/*
 * Unpacks a packed date and writes it four ways into MailDate: a header date with a -0000 zone, an
 * asctime-style date, seconds since 1970-01-01 and an ISO 8601 stamp. On a failed unpack it
 * returns false, `out` untouched.
 */
#include "export/mail_date.h"

#include <chrono>
#include <cstdio>

#include "keys/dos_date.h"

namespace pkt {

namespace {

// By the weekday's C encoding: 0 for Sunday.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string print(const char* format, auto... values) {
  char text[64];
  // The header form is the longest, 31 characters with a four-digit year, well within the 64-byte
  // buffer.
  const int n = std::snprintf(text, sizeof text, format, values...);
  return std::string(text, static_cast<size_t>(n));
}

}  // namespace

bool mail_date(int32_t packed, MailDate& out) {
  DosDateTime t;
  if (!unpack_packed_date(packed, t)) return false;
  const std::chrono::sys_days days(t.date);
  const int year = static_cast<int>(t.date.year());
  const auto month = static_cast<unsigned>(t.date.month());
  const auto day = static_cast<unsigned>(t.date.day());
  const char* wday = kDays[std::chrono::weekday(days).c_encoding()];
  const char* mon = kMonths[month - 1];
  out.header = print("%s, %02u %s %04d %02u:%02u:%02u -0000", wday, day, mon, year, t.hour,
                     t.minute, t.second);
  out.asctime = print("%s %s %2u %02u:%02u:%02u %04d", wday, mon, day, t.hour, t.minute,
                      t.second, year);
  // sys_days counts days from 1970-01-01 and is widened to 64 bits before multiplying: day 1 at
  // 01:00:00 gives 86400 + 3600 = 90000.
  out.seconds = int64_t{days.time_since_epoch().count()} * 86400 + t.hour * 3600 +
                t.minute * 60 + t.second;
  out.iso = print("%04d-%02u-%02uT%02u:%02u:%02u", year, month, day, t.hour, t.minute, t.second);
  return true;
}

}  // namespace pkt
