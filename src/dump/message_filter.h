// Which messages a command takes when it is given a part of the packets:
// conferences by name (--conference, repeatable) and a date range
// (--since, --until). Used alike by list, show and every export form.
//
// A date is YYYY, YYYY-MM or YYYY-MM-DD and stands for the whole year,
// month or day: --since 1994-03 takes messages from March 1st 1994 on,
// --until 1994 those up to the end of 1994. A message whose record holds no
// real date is in no date range, so a date bound leaves it out. Conference
// names are compared by the one fold of names (name_fold.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "read/packet_files.h"

namespace pkt {

// The date as a prefix of "YYYY-MM-DD": the text itself when it is a year,
// a month or a real day of the calendar; false for anything else.
bool date_prefix(std::string_view text, std::string& prefix);

// After every date that begins with a prefix: prefix + this sorts after
// every "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS" it begins, and before
// the next day, month or year.
constexpr std::string_view kPastPrefix = "~";

// A conference name folded for comparing (fold_name).
std::string folded_conference(std::span<const uint8_t> name);

struct MessageFilter {
  // Folded code page 437 names (folded_conference); none: every conference.
  std::vector<std::string> conferences;
  std::string since;  // a date prefix, or empty for no lower bound
  std::string until;  // a date prefix, or empty for no upper bound

  bool takes_all() const { return conferences.empty() && since.empty() && until.empty(); }

  // Adds a conference named on the command line in UTF-8. A name with a
  // character outside code page 437 can name no conference: false.
  bool add_conference(std::string_view utf8, const Cp437& cp);

  // CONFERENCE as stored; `date` as format_packed_date or format_old_date
  // give it, or empty when the record holds no real date.
  bool takes(std::span<const uint8_t> conference, std::string_view date) const;

  // The same, of a pointer record of a packet of this kind.
  bool takes_record(PacketKind kind, std::span<const uint8_t> record) const;
};

}  // namespace pkt
