// A packed DOS date and time in the forms mail and databases read. A DOS
// date carries no zone: Date: says so with "-0000" (local time of the
// sender, zone unknown).
#pragma once

#include <cstdint>
#include <string>

namespace pkt {

struct MailDate {
  std::string header;   // "Mon, 14 Mar 1994 09:26:52 -0000", for Date:
  std::string asctime;  // "Mon Mar 14 09:26:52 1994", for the mbox separator
  std::string iso;      // "1994-03-14T09:26:52"
  int64_t seconds = 0;  // since 1970, the date read as UTC, for file times
};

// False, and `out` untouched, when `packed` is no real date (as dos_date.h
// judges it).
bool mail_date(int32_t packed, MailDate& out);

// A moment in seconds since 1970 as the mbox separator writes it, in UTC:
// "Thu Dec 17 21:40:00 2026". The separator of a message with no real date
// takes the time of the export, when the message reached the mbox.
std::string asctime_at(int64_t seconds);

}  // namespace pkt
