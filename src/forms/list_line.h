// The line `list` writes for a message, which `search` writes again for
// each hit after its packet; pktdump(1), OUTPUT, describes it. A packet
// holds the texts in code page 437 and a database in UTF-8, so the caller
// writes the date and the texts; the line holds their order, the blanks
// between fields, the status and the size, so that the two cannot drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "forms/output.h"
#include "read/problem.h"
#include "read/record_fields.h"

namespace pkt {

// The texts of the line in their order, by their fields' names.
inline constexpr std::string_view kListTexts[] = {"INFO[1]", "INFO[2]", "SUBJECT",
                                                  "CONFERENCE"};

struct ListLine {
  int64_t number = 0;  // in its packet, from 1
  uint8_t status = 0;
  int64_t size = 0;  // of the body: bytes of a new packet, lines of an old one
  bool is_new = false;
};

// `put_date()` writes the date, `put_text(i)` the text kListTexts[i].
template <typename PutDate, typename PutText>
void put_list_line(Output& out, const ListLine& line, PutDate put_date, PutText put_text) {
  out.put_number(line.number);
  out.put("  ");
  put_date();
  for (size_t i = 0; i < std::size(kListTexts); ++i) {
    out.put("  ");
    put_text(i);
  }
  out.put("  ");
  out.put(status_names(line.status));
  out.put("  ");
  out.put(counted(line.size, line.is_new ? "byte" : "line"));
  out.put('\n');
}

}  // namespace pkt
