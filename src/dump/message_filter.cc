/*
 * Parses date bounds, folds conference names and decides whether a record's message passes the
 * filter. takes_record turns the record's DATE into text through the formatter for the packet kind
 * and hands it, with CONFERENCE, to takes. takes checks the conferences first and the date bounds
 * second, comparing the bounds as strings against the date text.
 */
#include "dump/message_filter.h"

#include <algorithm>

#include "formats/bytes.h"
#include "forms/cp437_bytes.h"
#include "keys/dos_date.h"
#include "read/name_fold.h"
#include "read/record_fields.h"

namespace pkt {

namespace {

bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int n = 0;
  // Called only on text that digits() has accepted, so each character is a decimal digit.
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool date_prefix(std::string_view text, std::string& prefix) {
  const size_t n = text.size();
  if (n != 4 && n != 7 && n != 10) return false;
  if (!digits(text.substr(0, 4))) return false;
  if (n >= 7) {
    if (text[4] != '-' || !digits(text.substr(5, 2))) return false;
    const int month = number(text.substr(5, 2));
    if (month < 1 || month > 12) return false;
    if (n == 10) {
      if (text[7] != '-' || !digits(text.substr(8, 2))) return false;
      const int day = number(text.substr(8, 2));
      // The day is checked against its month's length, so 1994-02-29 is refused and 1996-02-29 is
      // taken.
      if (day < 1 || day > days_in_month(number(text.substr(0, 4)), month)) return false;
    }
  }
  prefix = text;
  return true;
}

std::string folded_conference(std::span<const uint8_t> name) {
  return fold_name({reinterpret_cast<const char*>(name.data()), name.size()});
}

bool MessageFilter::add_conference(std::string_view utf8, const Cp437& cp) {
  std::string bytes;
  if (!Cp437Bytes(cp).of(utf8, bytes)) return false;
  conferences.push_back(folded_conference(as_bytes(bytes)));
  return true;
}

bool MessageFilter::takes(std::span<const uint8_t> conference, std::string_view date) const {
  if (!conferences.empty() &&
      std::find(conferences.begin(), conferences.end(), folded_conference(conference)) ==
          conferences.end()) {
    return false;
  }
  if (since.empty() && until.empty()) return true;
  // Once any bound is set, a message with no real date is left out.
  if (date.empty()) return false;
  // A bound is a prefix of a date: a date is up to it when its beginning
  // of the same length is.
  if (!since.empty() && date < since) return false;
  // Example: with until 1994-03, the date 1994-03-31 12:00:00 gives 1994-03, which is not greater,
  // so it is taken; 1994-04-01 gives 1994-04 and is left out.
  if (!until.empty() && date.substr(0, until.size()) > until) return false;
  return true;
}

bool MessageFilter::takes_record(PacketKind kind, std::span<const uint8_t> record) const {
  if (takes_all()) return true;
  const RecordField& date_field = field_named(kind, "DATE");
  std::string date;
  const bool real = kind == PacketKind::kNew
                        ? format_packed_date(get_i32(record.data() + date_field.offset), date)
                        : format_old_date(field_text(record, date_field), date);
  if (!real) date.clear();
  return takes(field_text(record, field_named(kind, "CONFERENCE")), date);
}

}  // namespace pkt
