/*
 * Lists messages one per line or as JSON objects. list_message reads one pointer record, reports
 * the end when the read comes back empty, and skips records the filter refuses. list_messages
 * walks from message 1 to the message count and stops early at that end.
 */
#include "dump/list.h"

#include "dump/field_values.h"
#include "formats/bytes.h"
#include "forms/list_line.h"
#include "forms/text_out.h"

namespace pkt {

namespace {

// The fields a JSON list object holds, in this order, each written by put_field_json.
constexpr std::string_view kListed[] = {"DATE",    "INFO[1]",    "INFO[2]", "SUBJECT",
                                        "CONFERENCE", "STATUS", "RECORDS"};

void put_line(Output& out, const Packet& p, int64_t n, std::span<const uint8_t> record,
              const Cp437& cp) {
  const PacketKind kind = p.kind;
  const RecordField& size = field_named(kind, "RECORDS");
  const bool is_new = kind == PacketKind::kNew;
  // RECORDS is read as a signed 32-bit value in a new record and as an unsigned 16-bit one in an
  // old record.
  const ListLine line = {.number = n,
                         .status = record[field_named(kind, "STATUS").offset],
                         .size = is_new ? get_i32(record.data() + size.offset)
                                        : get_u16(record.data() + size.offset),
                         .is_new = is_new};
  put_list_line(
      out, line, [&] { put_date(out, record, field_named(kind, "DATE"), &cp); },
      [&](size_t i) {
        // The i-th text is the field named by kListTexts[i], quoted through the code page.
        put_quoted(out, field_text(record, field_named(kind, kListTexts[i])), &cp);
      });
}

}  // namespace

Result list_message(Packet& p, int64_t n, const Cp437& cp, bool json, Output& out,
                    const MessageFilter& filter, bool& end) {
  std::span<const uint8_t> record;
  if (Result r = read_record(p, n, record); r.cannot_run()) return r;
  // end is set before the filter is asked, so a message the filter refuses does not end the walk.
  end = record.empty();  // the file shrank since it was opened
  if (end || !filter.takes_record(p.kind, record)) return {};
  if (json) {
    JsonLine line(out, cp);
    line.number("message", n);
    for (std::string_view name : kListed) {
      put_field_json(line, record, field_named(p.kind, name));
    }
    line.end();
  } else {
    put_line(out, p, n, record, cp);
  }
  return {};
}

Result list_messages(Packet& p, const Cp437& cp, bool json, Output& out,
                     const MessageFilter& filter) {
  const int64_t count = p.messages();
  for (int64_t n = 1; n <= count; ++n) {
    bool end = false;
    if (Result r = list_message(p, n, cp, json, out, filter, end); r.cannot_run()) return r;
    if (end) break;
  }
  return {};
}

}  // namespace pkt
