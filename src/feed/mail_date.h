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

// The separator's date for a message with no real date: the start of the
// epoch, plainly not a date a message was written on.
inline constexpr const char* kNoDateAsctime = "Thu Jan  1 00:00:00 1970";

}  // namespace pkt
