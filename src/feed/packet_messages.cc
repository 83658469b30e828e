/*
 * Walks a packet's pointer records in order and turns each into a PacketMessage. A new packet's
 * record is decoded and its body decoded into text. An old packet's record is converted into a new
 * record plus a condensed body, which is then decoded. next() skips records that give no message.
 * A NotingSink lets it see every problem reported, and any problem sets verdict_, which is kept
 * across calls. At the end it reports a trailing fragment once. The fields are views into the
 * PacketMessage's own record and texts, so they are set only after both are filled.
 */
#include "feed/packet_messages.h"

#include "convert/old_message.h"
#include "dump/check_report.h"
#include "formats/bytes.h"
#include "forms/output.h"
#include "read/new_body.h"
#include "read/old_lines.h"

namespace pkt {

namespace {

// Views the bytes as text without copying, so the view lasts only as long as the bytes do.
std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void append_text(void* ctx, const uint8_t* data, size_t n) {
  static_cast<std::string*>(ctx)->append(reinterpret_cast<const char*>(data), n);
}

int append_block(void* ctx, const uint8_t* data, size_t n) {
  append_text(ctx, data, n);
  return 0;
}

// The record's fields as the ArchiveMessage's views, once the record and
// the texts are in place.
void view_fields(PacketMessage& m) {
  const POLDPTRRCD& rec = m.rec;
  ArchiveMessage& f = m.fields;
  // The fields are reset first, so that no view left from the previous message survives. They
  // point into m.rec, m.stored_date and m.text, and hold only until m is read into again.
  f = ArchiveMessage{};
  f.from = as_text(rec.INFO[0].bytes());
  f.to = as_text(rec.INFO[1].bytes());
  f.subject = as_text(rec.SUBJECT.bytes());
  f.conference = as_text(rec.CONFERENCE.bytes());
  for (size_t i = 0; i < 3; ++i) f.node[i] = as_text(rec.NODE[i].bytes());
  f.date = rec.DATE;
  f.stored_date = m.stored_date;
  f.status = rec.STATUS;
  f.key = static_cast<uint32_t>(rec.KEYCRC);
  f.text = m.text;
}

// This is the most bytes a data line holds; an old line whose length byte claims more is reported.
constexpr size_t kLineCapacity = decltype(DATARECORD::DATA)::kCapacity;

// Passes problems on and notes that there was one.
struct NotingSink {
  const ProblemSink& to;
  bool told = false;

  static void report(void* ctx, const Problem& p) {
    auto& s = *static_cast<NotingSink*>(ctx);
    // told is set before forwarding, so that next can tell whether this message brought any
    // problem.
    s.told = true;
    s.to(p);
  }
};

}  // namespace

PacketMessages::PacketMessages(Packet& p) : p_(p), body_(std::make_unique<BodyBuffer>()) {
  // condensed_ collects what the condenser writes through the body buffer's sink, for read_old to
  // decode afterwards.
  body_->sink = {append_block, &condensed_};
}

Result PacketMessages::next(PacketMessage& m, bool& got, const ProblemSink& to) {
  got = false;
  NotingSink noting{to};
  const ProblemSink report = {NotingSink::report, &noting};
  // next_ counts records from 1 and persists across calls, so each call resumes at the record
  // after the last message it gave.
  const int64_t count = p_.messages();
  while (next_ <= count) {
    const int64_t n = next_++;
    std::span<const uint8_t> record;
    if (Result r = read_record(p_, n, record); r.cannot_run()) return r;
    if (record.empty()) break;  // the file shrank since it was opened
    m.number = n;
    // Reported as check reports it, and given to no form and no count.
    if (p_.kind == PacketKind::kNew && is_zero_record(record.first<POLDPTRRCD_SIZE>())) {
      report(zero_record(p_, n));
      verdict_ = Verdict::kProblems;
      continue;
    }
    // Reported as check reports them; the message is exported with the
    // texts clamped, as every reader takes them.
    check_lengths(p_, n, record, report);
    bool read = false;
    Result r = p_.kind == PacketKind::kNew ? read_new(m, record, read, report)
                                           : read_old(m, record, read, report);
    if (r.cannot_run()) return r;
    // A record that gives no message marks the verdict and the loop moves on, so one damaged
    // message does not end the walk.
    if (!read) {
      verdict_ = Verdict::kProblems;
      continue;
    }
    view_fields(m);
    got = true;
    // Nothing here sets verdict_ back, so once it is kProblems every later message and the end
    // carry it.
    if (noting.told) verdict_ = Verdict::kProblems;
    return {verdict_, {}};
  }
  // After the last whole record, the leftover bytes are reported as record count + 1, at that
  // record's offset. fragment_told_ keeps later calls past the end from reporting them again.
  if (p_.fragment() != 0 && !fragment_told_) {
    fragment_told_ = true;
    verdict_ = Verdict::kProblems;
    report({ProblemKind::kPointerFragment, count + 1, p_.pointers.path,
            p_.record_offset(count + 1),
            "a trailing fragment of " + counted(p_.fragment(), "byte") +
                ", not a whole record"});
  }
  // Past the end, got stays false and each further call returns the same verdict.
  return {verdict_, {}};
}

Result PacketMessages::read_new(PacketMessage& m, std::span<const uint8_t> record, bool& read,
                                const ProblemSink& report) {
  decode_new_pointer(record.first<POLDPTRRCD_SIZE>(), m.rec);
  m.size = m.rec.RECORDS;
  m.stored_date = hex32(static_cast<uint32_t>(m.rec.DATE));
  m.text.clear();
  // A body that is not in the file leaves read false, so next treats the record as giving no
  // message.
  if (!body_in_file(p_, m.number, m.rec, report)) return {};
  BodyDecoder dec;
  dec.out = {append_text, &m.text};
  Result r = decode_body_from(p_, m.number, m.rec, dec, report);
  if (r.cannot_run()) return r;
  // Only a body that decodes with kAllWell counts as read; any other verdict drops the message
  // without stopping the walk.
  read = r.verdict == Verdict::kAllWell;
  return {};
}

Result PacketMessages::read_old(PacketMessage& m, std::span<const uint8_t> record, bool& read,
                                const ProblemSink& report) {
  OLDPOINTER old;
  decode_old_pointer(record.first<OLDPOINTER_SIZE>(), old);
  m.size = old.RECORDS;
  // The old date text is kept as stored; message_hash leaves stored_date out.
  m.stored_date.assign(as_text(old.DATE.bytes()));

  // The sink appends to condensed_ on every call, so it has to be emptied before each conversion.
  condensed_.clear();
  OldLines lines;
  LineRead end = LineRead::kEnd;
  SysError err;
  // The callback walks the message's data lines into `line`. It returns false on a read error or
  // when the lines run past the end of the data, and then the message is not whole.
  const bool whole = convert_old_message(old, m.rec, *body_, [&](const auto& line) {
    err = walk_lines(p_.data, old, lines, end, [&](const OldLines& l) {
      if (l.length_byte > kLineCapacity) report(line_length_above_capacity(p_, m.number, l));
      line(l.DAT.DATA.bytes());
    });
    return !err && end != LineRead::kPastEnd;
  });
  // A read error is returned before the lines running past the end are reported, and the caller
  // stops at it.
  if (err) return cannot_run(p_.data.path, err);
  if (!whole) {
    report(lines_past_end(lines, m.number, p_.data.path));
    return {};
  }

  // What the condenser wrote always decodes.
  m.text.clear();
  decode_body(as_bytes(condensed_), m.text);
  read = true;
  return {};
}

}  // namespace pkt
