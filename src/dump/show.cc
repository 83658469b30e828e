/*
 * Carries out show for each message number in the requested ranges. It reads the pointer record,
 * skips it when the filter declines, and writes every field and then the text, either as plain
 * lines or as one JSON line. The text streams through Shown, either from the new body decoder or
 * from a walk of the old line records. Shown also gathers the problems found on the way, which
 * follow the text or fill a "problems" array. A number past the last message yields a
 * no-such-message problem, and a problem on any message shown makes the verdict kProblems.
 */
#include "dump/show.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dump/field_values.h"
#include "forms/problem_line.h"
#include "forms/text_out.h"
#include "read/new_body.h"
#include "read/old_lines.h"

namespace pkt {

namespace {

struct Shown {
  Output& out;
  const Cp437* cp;
  bool json;
  // It starts true, so an empty text gets no extra newline after "text:".
  bool ends_line = true;  // nothing written, or the last byte a mark
  std::vector<Problem> problems;

  void text(std::span<const uint8_t> piece) {
    if (piece.empty()) return;
    if (json) {
      put_json_chars(out, piece, *cp);
    } else {
      put_body_text(out, piece, cp);
    }
    // The empty check above keeps back() valid.
    ends_line = piece.back() == LINE_BREAK_MARK;
  }
};

void collect(void* ctx, const Problem& p) {
  static_cast<Shown*>(ctx)->problems.push_back(p);
}

Result show_body(Packet& p, int64_t n, std::span<const uint8_t> record, Shown& s) {
  POLDPTRRCD rec;
  decode_new_pointer(record.first<POLDPTRRCD_SIZE>(), rec);
  const ProblemSink report = {collect, &s};
  // When the body is not in the file, no text is decoded, yet the message is still shown with
  // whatever `report` collected.
  if (!body_in_file(p, n, rec, report)) return {};
  BodyDecoder dec;
  dec.out = {[](void* ctx, const uint8_t* data, size_t size) {
               static_cast<Shown*>(ctx)->text({data, size});
             },
             &s};
  Result r = decode_body_from(p, n, rec, dec, report);
  // Only cannot-run passes up. Other verdicts from decoding are dropped, since s.problems alone
  // decides kProblems.
  return r.cannot_run() ? r : Result{};
}

Result show_lines(Packet& p, int64_t n, std::span<const uint8_t> record, Shown& s) {
  OLDPOINTER rec;
  decode_old_pointer(record.first<OLDPOINTER_SIZE>(), rec);
  OldLines lines;
  LineRead end;
  const SysError err = walk_lines(p.data, rec, lines, end,
                                  [&s](const OldLines& line) { s.text(line.DAT.DATA.bytes()); });
  // A system error stops the whole show. Lines running past the end are only a problem, and the
  // text read up to there is kept.
  if (err) return cannot_run(p.data.path, err);
  if (end == LineRead::kPastEnd) {
    s.problems.push_back(lines_past_end(lines, n, p.data.path));
  }
  return {};
}

Result show_text(Packet& p, int64_t n, std::span<const uint8_t> record, Shown& s) {
  return p.kind == PacketKind::kNew ? show_body(p, n, record, s)
                                    : show_lines(p, n, record, s);
}

void put_problem_array(JsonLine& line, const std::vector<Problem>& problems) {
  if (problems.empty()) return;
  line.key("problems");
  line.out.put('[');
  for (size_t i = 0; i < problems.size(); ++i) {
    // The inner objects share line.out, and the commas between them are written here.
    if (i > 0) line.out.put(',');
    JsonLine inner(line.out, line.cp);
    put_problem_members(inner, problems[i]);
    inner.close();
  }
  line.out.put(']');
}

Result show_json(Packet& p, int64_t n, std::span<const uint8_t> record, Shown& s) {
  JsonLine line(s.out, *s.cp);
  line.number("message", n);
  for (const RecordField& f : record_fields(p.kind)) put_field_json(line, record, f);
  line.key("text");
  s.out.put('"');
  // The text is written inside the quotes as it is decoded. Problems found meanwhile are held
  // until the array, so they never land inside the string. On cannot-run the line is left
  // unfinished.
  if (Result r = show_text(p, n, record, s); r.cannot_run()) return r;
  s.out.put('"');
  put_problem_array(line, s.problems);
  line.end();
  return {};
}

Result show_plain(Packet& p, int64_t n, std::span<const uint8_t> record, Shown& s) {
  Output& out = s.out;
  out.put("message ");
  out.put_number(n);
  out.put('\n');
  for (const RecordField& f : record_fields(p.kind)) {
    out.put(f.name);
    out.put(": ");
    put_field_value(out, record, f, s.cp);
    out.put('\n');
  }
  out.put("text:\n");
  if (Result r = show_text(p, n, record, s); r.cannot_run()) return r;
  // A text that already ends on a line break mark gets no second newline before the problems.
  if (!s.ends_line) out.put('\n');
  for (const Problem& problem : s.problems) put_problem(out, problem, nullptr);
  out.put("end of message ");
  out.put_number(n);
  out.put('\n');
  return {};
}

// A message number past the last message: where its record would be.
Problem no_such_message(const Packet& p, int64_t n) {
  const int64_t count = p.messages();
  // The offset is where record n would start.
  return {ProblemKind::kNoSuchMessage, n, p.pointers.path, p.record_offset(n),
          "no such message; the packet holds " + counted(count, "message")};
}

void put_no_such_message(Shown& s, int64_t n) {
  if (s.json) {
    JsonLine line(s.out, *s.cp);
    line.number("message", n);
    put_problem_array(line, s.problems);
    line.end();
  } else {
    // In text form, the only problem present is the one just pushed by show_one.
    put_problem(s.out, s.problems[0], nullptr);
  }
}

}  // namespace

Result show_messages(Packet& p, std::span<const MessageRange> ranges, const Cp437* cp,
                     bool json, Output& out, const MessageFilter& filter) {
  const int64_t count = p.messages();
  // {1, 0} is the range from 1 to the last message.
  const MessageRange every[] = {{1, 0}};
  if (ranges.empty()) ranges = every;
  Result result;
  bool first_one = true;
  // One message, or the problem that there is no such message.
  auto show_one = [&](int64_t n) -> Result {
    Shown s{out, cp, json, true, {}};
    std::span<const uint8_t> record;
    // Past the count, no read is made and record stays empty; a file that shrank can also leave it
    // empty.
    if (n <= count) {
      if (Result r = read_record(p, n, record); r.cannot_run()) return r;
    }
    // The filter applies only to real records, so a no-such-message problem is reported whatever
    // the filter.
    if (!record.empty() && !filter.takes_record(p.kind, record)) return {};
    // A blank line separates text messages, never before the first. Messages the filter skipped do
    // not count.
    if (!json && !first_one) out.put('\n');
    first_one = false;
    // Past the last message, or past the end of a file that shrank since
    // it was opened.
    if (record.empty()) {
      s.problems.push_back(no_such_message(p, n));
      put_no_such_message(s, n);
    } else {
      Result r = json ? show_json(p, n, record, s) : show_plain(p, n, record, s);
      if (r.cannot_run()) return r;
    }
    if (!s.problems.empty()) result.verdict = Verdict::kProblems;
    return {};
  };
  for (const MessageRange& range : ranges) {
    // With 5 messages, "2-9" shows 2 to 5, and then past is true because 9 > 5, so show_one(6)
    // reports once. "8" shows nothing and then reports 8. "3-" is past only when 3 > count.
    const int64_t last = range.open() ? count : range.last;
    for (int64_t n = range.first; n <= std::min(last, count); ++n) {
      if (Result r = show_one(n); r.cannot_run()) return r;
    }
    // A range that runs past the last message is reported once, at its
    // first missing number. With no number given, an empty packet shows
    // nothing and reports nothing.
    const bool past = range.first > count || last > count;
    // The default range is recognized by its address, so "1-" typed on an empty packet still
    // reports message 1.
    if (past && ranges.data() != every) {
      if (Result r = show_one(std::max(range.first, count + 1)); r.cannot_run()) return r;
    }
  }
  // kProblems when any message shown had a problem; otherwise the default Result.
  return result;
}

}  // namespace pkt
