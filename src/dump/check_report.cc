/*
 * Shared machinery of the old and new checks. A Checker counts each problem reported through its
 * sink and writes it at once, and check_packet runs the check for the packet's kind, then writes
 * the summary. Duplicates and notes are written but not counted as damage, and the verdict rests
 * only on the count of damage. stops_at holds the first message at which a conversion stops and is
 * set once, by whichever check finds it first.
 */
#include "dump/check.h"

#include <string>

#include "dump/check_report.h"
#include "dump/field_values.h"
#include "forms/json_line.h"
#include "forms/problem_line.h"

namespace pkt {

namespace {

// Duplicates are counted apart; a note, such as a new packet's pointer fragment, is counted as
// neither.
void count_and_write(void* ctx, const Problem& p) {
  auto& c = *static_cast<Checker*>(ctx);
  if (p.kind == ProblemKind::kDuplicate) {
    ++c.duplicates;
  } else if (!p.note) {
    ++c.problems;
  }
  put_problem(c.out, p, c.json);
}

// The JSON summary carries duplicates for a new packet and stops_at for an old one, written as
// null when no conversion stops.
void put_summary(const Checker& c, const Packet& p) {
  const bool is_new = p.kind == PacketKind::kNew;
  if (c.json) {
    JsonLine line(c.out, *c.json);
    line.plain("kind", "summary");
    line.number("messages", p.messages());
    line.number("problems", c.problems);
    if (is_new) {
      line.number("duplicates", c.duplicates);
    } else if (c.stops_at) {
      line.number("stops_at", c.stops_at);
    } else {
      line.null("stops_at");
    }
    line.end();
    return;
  }
  std::string text = "summary: " + counted(p.messages(), "message") + ", " +
                     counted(c.problems, "problem");
  if (is_new) text += ", " + counted(c.duplicates, "duplicate");
  if (c.stops_at) {
    text += "; a conversion stops at message " + std::to_string(c.stops_at) + " with 100";
  }
  c.out.put(text + "\n");
}

}  // namespace

ProblemSink Checker::sink() { return {count_and_write, this}; }

void check_lengths(const Packet& p, int64_t message, std::span<const uint8_t> record,
                   const ProblemSink& report) {
  for (const RecordField& f : record_fields(p.kind)) {
    const uint8_t length = record[f.offset];
    // Only text fields are checked; their length byte is the byte at the field's offset, and any
    // other field is skipped whatever that byte holds.
    if (!f.is_text() || length <= f.capacity()) continue;
    report({ProblemKind::kLengthAboveCapacity, message, p.pointers.path,
            p.record_offset(message) + static_cast<int64_t>(f.offset),
            std::string(f.name) + " has the length byte " + std::to_string(length) +
                ", above its capacity " + std::to_string(f.capacity())});
  }
}

Problem zero_record(const Packet& p, int64_t message) {
  return {ProblemKind::kZeroRecord, message, p.pointers.path, p.record_offset(message),
          "the record is all zero bytes (a write that never reached the disk)"};
}

Problem line_length_above_capacity(const Packet& p, int64_t message, const OldLines& line) {
  constexpr size_t kLineCapacity = decltype(DATARECORD::DATA)::kCapacity;
  // The line record is numbered from 0 by its byte offset in the line file divided by the line
  // record size.
  return {ProblemKind::kLengthAboveCapacity, message, p.data.path, line.offset,
          "line record " + std::to_string(line.offset / DATARECORD_SIZE) +
              " has the length byte " + std::to_string(line.length_byte) +
              ", above its capacity " + std::to_string(kLineCapacity)};
}

Result check_pointer_fragment(const Packet& p, Checker& c) {
  const int64_t bytes = p.fragment();
  if (bytes == 0) return {};
  // The fragment is reported as the message after the last whole record, at the offset where that
  // record would begin.
  const int64_t n = p.messages() + 1;
  Problem problem = {ProblemKind::kPointerFragment, n, p.pointers.path,
                     p.record_offset(n),
                     "a trailing fragment of " + counted(bytes, "byte") +
                         ", not a whole record"};
  // The converter reads an old fragment as one more record, and that read
  // falls short. A new pointer file's fragment is a record being appended,
  // or one that a stopped run left torn and the next run overwrites, as it
  // appends from the last whole record.
  if (p.kind == PacketKind::kNew) {
    // Whether another process holds the pointer file decides which note is written; if that cannot
    // be found out, the check ends.
    if (SysError e = held_exclusively(p.pointers.file, problem.appending)) {
      return cannot_run(p.pointers.path, e);
    }
    problem.note = true;
    problem.text += problem.appending ? "; a run is appending to the packet (no damage)"
                                      : "; the next run into the packet writes over it"
                                        " (no damage)";
  } else if (c.stops_at == 0) {
    // Only the first stopping point is kept; a fragment after an earlier stop is reported without
    // it.
    c.stops_at = n;
    problem.stops_conversion = true;
    problem.text += "; a conversion stops here with 100";
  }
  c.sink()(problem);
  return {};
}

Result check_packet(Packet& p, const Cp437* json, Output& out) {
  Checker c{out, json};
  Result r = p.kind == PacketKind::kNew ? check_new_packet(p, c) : check_old_packet(p, c);
  if (r.cannot_run()) return r;
  put_summary(c, p);
  // Duplicates and notes alone still give kAllWell, since only damage is counted in problems.
  return {c.problems ? Verdict::kProblems : Verdict::kAllWell, {}};
}

}  // namespace pkt
