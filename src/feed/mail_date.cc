#include "feed/mail_date.h"

#include <chrono>

#include "keys/dos_date.h"

namespace pkt {

namespace {

// By the weekday's C encoding: 0 for Sunday.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The three forms are written digit by digit: every export writes two of
// them for each message, and printf's parsing of its formats was a
// twentieth of the time of an mbox export.
struct Text {
  char bytes[40];
  size_t size = 0;

  Text& operator<<(const char* s) {
    while (*s) bytes[size++] = *s++;
    return *this;
  }
  Text& operator<<(char c) {
    bytes[size++] = c;
    return *this;
  }
  Text& operator<<(const Text& t) {
    for (size_t i = 0; i < t.size; ++i) bytes[size++] = t.bytes[i];
    return *this;
  }
  // `n` in `width` digits, leading zeros before it, or blanks with `pad`.
  Text& digits(unsigned n, size_t width, char pad = '0') {
    for (size_t i = width; i-- > 0; n /= 10) bytes[size + i] = static_cast<char>('0' + n % 10);
    for (size_t i = 0; i + 1 < width && bytes[size + i] == '0'; ++i) bytes[size + i] = pad;
    size += width;
    return *this;
  }
  std::string str() const { return std::string(bytes, size); }
};

// "Mon Mar 14 09:26:52 1994"
Text asctime_of(std::chrono::sys_days days, const Text& clock) {
  const std::chrono::year_month_day date(days);
  Text asctime;
  asctime << kDays[std::chrono::weekday(days).c_encoding()] << ' '
          << kMonths[static_cast<unsigned>(date.month()) - 1] << ' ';
  asctime.digits(static_cast<unsigned>(date.day()), 2, ' ') << ' ' << clock << ' ';
  asctime.digits(static_cast<unsigned>(static_cast<int>(date.year())), 4);
  return asctime;
}

Text clock_of(unsigned hour, unsigned minute, unsigned second) {
  Text clock;
  clock.digits(hour, 2) << ':';
  clock.digits(minute, 2) << ':';
  clock.digits(second, 2);
  return clock;
}

}  // namespace

bool mail_date(int32_t packed, MailDate& out) {
  DosDateTime t;
  if (!unpack_packed_date(packed, t)) return false;
  const std::chrono::sys_days days(t.date);
  // DOS years run from 1980 to 2107: four digits.
  const auto year = static_cast<unsigned>(static_cast<int>(t.date.year()));
  const auto month = static_cast<unsigned>(t.date.month());
  const auto day = static_cast<unsigned>(t.date.day());
  const char* wday = kDays[std::chrono::weekday(days).c_encoding()];
  const char* mon = kMonths[month - 1];
  const Text clock = clock_of(t.hour, t.minute, t.second);
  Text header;
  header << wday << ", ";
  header.digits(day, 2) << ' ' << mon << ' ';
  header.digits(year, 4) << ' ' << clock << " -0000";
  out.header = header.str();
  out.asctime = asctime_of(days, clock).str();
  out.seconds = int64_t{days.time_since_epoch().count()} * 86400 + t.hour * 3600 +
                t.minute * 60 + t.second;
  Text iso;
  iso.digits(year, 4) << '-';
  iso.digits(month, 2) << '-';
  iso.digits(day, 2) << 'T' << clock;
  out.iso = iso.str();
  return true;
}

std::string asctime_at(int64_t seconds) {
  using std::chrono::days, std::chrono::sys_seconds;
  const auto day = std::chrono::floor<days>(sys_seconds{std::chrono::seconds{seconds}});
  const auto in_day =
      static_cast<unsigned>(seconds - int64_t{day.time_since_epoch().count()} * 86400);
  return asctime_of(day, clock_of(in_day / 3600, in_day / 60 % 60, in_day % 60)).str();
}

}  // namespace pkt
