#include "dump/verify.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dump/field_values.h"
#include "forms/text_out.h"
#include "keys/message_key.h"
#include "keys/new_record.h"
#include "read/new_body.h"
#include "read/old_lines.h"
#include "read/text_match.h"

namespace pkt {

namespace {

struct Verifier {
  Packet& old_packet;
  Packet& new_packet;
  const Cp437& cp;
  Output& out;
  int64_t mismatches = 0;
  int64_t message = 0;  // the old message being verified
  int64_t record = 0;   // and the new record it is matched with
  // Where the body of the record before ends, when it was well placed.
  bool has_previous_end = false;
  int64_t previous_end = 0;
  std::vector<Problem> body_problems{};

  // Starts a mismatch line: "message I (record R): ".
  void begin() {
    ++mismatches;
    out.put("message ");
    out.put_number(message);
    out.put(" (record ");
    out.put_number(record);
    out.put("): ");
  }
};

// Where a conversion of the old packet stops with 100, if it does: at the
// first message whose lines run past the end of the line file, or at a
// trailing fragment of the pointer file.
struct Stop {
  int64_t message = 0;
  std::string why;
};

Result find_stop(Packet& old_packet, Stop& stop) {
  const int64_t count = old_packet.messages();
  for (int64_t n = 1; n <= count; ++n) {
    std::span<const uint8_t> raw;
    if (Result r = read_record(old_packet, n, raw); r.cannot_run()) return r;
    if (raw.empty()) break;
    OLDPOINTER rec;
    decode_old_pointer(raw.first<OLDPOINTER_SIZE>(), rec);
    const int64_t missing = first_missing_line(rec, old_packet.data.size);
    if (missing >= 0) {
      stop = {n, "its line record " + std::to_string(missing) +
                     " runs past the end of the old line file"};
      return {};
    }
  }
  if (old_packet.fragment() != 0) {
    stop = {count + 1, "the old pointer file ends in a fragment of " +
                           counted(old_packet.fragment(), "byte")};
  }
  return {};
}

// The old lines, each carried into the expected key as it is pulled.
struct KeyedLines {
  OldLines lines;
  POLDPTRRCD& expected;
  SysError err{};
};

bool next_keyed_line(void* ctx, std::span<const uint8_t>& line) {
  auto& k = *static_cast<KeyedLines*>(ctx);
  LineRead what;
  k.err = next_line(k.lines, what);
  if (k.err || what != LineRead::kLine) return false;
  line = k.lines.DAT.DATA.bytes();
  feed_line(k.expected, line);
  return true;
}

void keep_body_problem(void* ctx, const Problem& p) {
  static_cast<Verifier*>(ctx)->body_problems.push_back(p);
}

void put_char(Output& out, int c, const Cp437& cp) {
  if (c < 0) {
    out.put("ends");
  } else if (c == LINE_BREAK_MARK) {
    out.put("a line-break mark");
  } else {
    const uint8_t b = static_cast<uint8_t>(c);
    put_quoted(out, {&b, 1}, &cp);
  }
}

// Decodes the body, matching it against the old lines as it goes, and
// pulls every old line into the key. A body that cannot be read or decoded
// is reported as such; only a whole body is compared.
Result compare_body(Verifier& v, const POLDPTRRCD& actual, TextMatch& match) {
  const ProblemSink keep = {keep_body_problem, &v};
  bool whole = false;
  if (body_in_file(v.new_packet, v.record, actual, keep)) {
    BodyDecoder dec;
    dec.out = {[](void* ctx, const uint8_t* data, size_t n) {
                 match_text(*static_cast<TextMatch*>(ctx), {data, n});
               },
               &match};
    Result r = decode_body_from(v.new_packet, v.record, actual, dec, keep);
    if (r.cannot_run()) return r;
    whole = r.verdict == Verdict::kAllWell;
  }
  finish_match(match);
  if (!whole) match.differs = false;
  return {};
}

void put_field_mismatch(Verifier& v, const RecordField& f, std::span<const uint8_t> actual,
                        std::span<const uint8_t> expected, const OLDPOINTER& old) {
  Output& out = v.out;
  v.begin();
  out.put(f.name);
  out.put(" is ");
  put_field_value(out, actual, f, &v.cp);
  const bool same_text = f.is_text() && std::ranges::equal(field_text(actual, f),
                                                           field_text(expected, f));
  if (same_text) {
    out.put(" as expected, but bytes after it are not zero\n");
    return;
  }
  out.put(", expected ");
  put_field_value(out, expected, f, &v.cp);
  if (f.kind == FieldKind::kPackedDate) {
    out.put(", packed from the old date ");
    put_quoted(out, old.DATE.bytes(), &v.cp);
  } else if (f.kind == FieldKind::kStatus) {
    out.put(": the old STATUS, with ROUTED added when NODE[2] is not empty");
  } else if (f.kind == FieldKind::kKey) {
    out.put(", recomputed from the old texts and lines");
  }
  out.put('\n');
}

void compare_fields(Verifier& v, std::span<const uint8_t> actual,
                    std::span<const uint8_t> expected, const OLDPOINTER& old) {
  for (const RecordField& f : record_fields(PacketKind::kNew)) {
    if (f.name == "RECORDS" || f.name == "WHERE") continue;
    if (std::memcmp(actual.data() + f.offset, expected.data() + f.offset, f.size) != 0) {
      put_field_mismatch(v, f, actual, expected, old);
    }
  }
}

void compare_place(Verifier& v, const POLDPTRRCD& actual) {
  if (v.has_previous_end && actual.WHERE != v.previous_end) {
    v.begin();
    v.out.put("WHERE is " + std::to_string(actual.WHERE) +
              ", but the body of the record before ends at " +
              std::to_string(v.previous_end) + "\n");
  }
  v.has_previous_end = actual.WHERE >= 0 && actual.RECORDS >= 0;
  v.previous_end = int64_t{actual.WHERE} + actual.RECORDS;
}

void put_text_difference(Verifier& v, const TextDifference& d) {
  v.begin();
  v.out.put("the text differs in line " + std::to_string(d.line) + " at character " +
            std::to_string(d.column) + ": old ");
  put_char(v.out, d.old_char, v.cp);
  v.out.put(", body ");
  put_char(v.out, d.body_char, v.cp);
  v.out.put('\n');
}

Result verify_message(Verifier& v, std::span<const uint8_t> old_raw,
                      std::span<const uint8_t> new_raw) {
  OLDPOINTER old;
  decode_old_pointer(old_raw.first<OLDPOINTER_SIZE>(), old);
  POLDPTRRCD actual;
  decode_new_pointer(new_raw.first<POLDPTRRCD_SIZE>(), actual);

  POLDPTRRCD expected;
  begin_new_record(old, expected);
  KeyedLines keyed{{}, expected};
  start_lines(keyed.lines, v.old_packet.data, old);
  TextMatch match;
  match.old = {next_keyed_line, &keyed};
  v.body_problems.clear();
  if (Result r = compare_body(v, actual, match); r.cannot_run()) return r;
  if (keyed.err) return cannot_run(v.old_packet.data.path, keyed.err);
  finish_key(expected);

  uint8_t expected_raw[POLDPTRRCD_SIZE];
  encode_new_pointer(expected, expected_raw);
  compare_fields(v, new_raw, expected_raw, old);
  compare_place(v, actual);
  for (const Problem& p : v.body_problems) {
    v.begin();
    v.out.put(p.text + " (");
    put_utf8_text(v.out, p.file);
    v.out.put(':');
    v.out.put(std::to_string(p.offset));
    v.out.put(")\n");
  }
  if (match.differs) put_text_difference(v, match.difference);
  return {};
}

void put_missing(Verifier& v, int64_t from_message, int64_t to_message, int64_t from_record) {
  const int64_t to_record = from_record + (to_message - from_message);
  const bool one = from_message == to_message;
  ++v.mismatches;
  Output& out = v.out;
  out.put(one ? "message " + std::to_string(from_message) + " (record " +
                    std::to_string(from_record) + "): no such record"
              : "messages " + std::to_string(from_message) + " to " +
                    std::to_string(to_message) + " (records " +
                    std::to_string(from_record) + " to " + std::to_string(to_record) +
                    "): no such records");
  out.put("; the new packet holds " + std::to_string(v.new_packet.messages()) +
          " records\n");
}

// How many of OLD's first messages the search for their records compares
// by key: enough that a run of NEW found by them is no chance match, few
// enough that the keys are held at no cost.
constexpr int64_t kKeyedMessages = 16;

// The keys the converter computes for OLD's first messages.
Result first_keys(Packet& old_packet, int64_t count, std::vector<int32_t>& keys) {
  for (int64_t i = 1; i <= std::min(count, kKeyedMessages); ++i) {
    std::span<const uint8_t> raw;
    if (Result r = read_record(old_packet, i, raw); r.cannot_run()) return r;
    if (raw.empty()) break;  // the file shrank since it was opened
    OLDPOINTER old;
    decode_old_pointer(raw.first<OLDPOINTER_SIZE>(), old);
    POLDPTRRCD expected;
    begin_new_record(old, expected);
    OldLines lines;
    LineRead end;
    if (SysError err = walk_lines(old_packet.data, old, lines, end, [&](const OldLines& l) {
          feed_line(expected, l.DAT.DATA.bytes());
        })) {
      return cannot_run(old_packet.data.path, err);
    }
    finish_key(expected);
    keys.push_back(expected.KEYCRC);
  }
  return {};
}

// Whether new record `n` carries `key`. THRDID is a copy of KEYCRC, so a
// record with one of them damaged is still found, and verified. The search
// walks backwards: a block read for a record holds those before it, the
// next candidates.
Result carries_key(Packet& new_packet, int64_t n, int32_t key, bool& carries) {
  std::span<const uint8_t> raw;
  if (Result r = read_record(new_packet, n, raw, Walk::kBackward); r.cannot_run()) return r;
  carries = false;
  if (raw.empty()) return {};  // the file shrank since it was opened
  POLDPTRRCD rec;
  decode_new_pointer(raw.first<POLDPTRRCD_SIZE>(), rec);
  carries = rec.KEYCRC == key || rec.THRDID == key;
  return {};
}

// The record of NEW from which a conversion of OLD's `count` messages
// starts: the last start whose records carry the keys of OLD's first
// messages in order. 0 when there is none, with `why` saying so.
Result find_run(Packet& old_packet, Packet& new_packet, int64_t count, int64_t& first,
                std::string& why) {
  first = 0;
  const int64_t records = new_packet.messages();
  if (records < count) {
    why = "NEW holds " + counted(records, "record") + ", fewer than the " +
          counted(count, "message") + " of OLD";
    return {};
  }
  std::vector<int32_t> keys;
  if (Result r = first_keys(old_packet, count, keys); r.cannot_run()) return r;
  if (keys.empty()) {
    why = "OLD's pointer file shrank while it was read";
    return {};
  }
  // Candidates are tried from the last backwards, with the first key
  // alone; the rest are compared only where that one matches.
  for (int64_t start = records - count + 1; start >= 1; --start) {
    bool carries = false;
    if (Result r = carries_key(new_packet, start, keys[0], carries); r.cannot_run()) return r;
    for (size_t i = 1; carries && i < keys.size(); ++i) {
      const int64_t n = start + static_cast<int64_t>(i);
      if (Result r = carries_key(new_packet, n, keys[i], carries); r.cannot_run()) return r;
    }
    if (carries) {
      first = start;
      return {};
    }
  }
  const std::string n = std::to_string(keys.size());
  why = keys.size() == 1 ? "no record carries the key of OLD's message"
                         : "no " + n + " records in a row carry the keys of OLD's first " + n +
                               " messages";
  return {};
}

}  // namespace

Result verify_conversion(Packet& old_packet, Packet& new_packet, int64_t first,
                         const Cp437& cp, Output& out) {
  Stop stop;
  if (Result r = find_stop(old_packet, stop); r.cannot_run()) return r;
  const int64_t count = stop.message ? stop.message - 1 : old_packet.messages();
  const int64_t records = new_packet.messages();
  Verifier v{old_packet, new_packet, cp, out};
  std::string none_found;
  if (first == 0 && count > 0) {
    if (Result r = find_run(old_packet, new_packet, count, first, none_found); r.cannot_run()) {
      return r;
    }
    if (first) {
      out.put("using records " + std::to_string(first) + " to " +
              std::to_string(first + count - 1) + " of NEW\n");
    } else {
      ++v.mismatches;
      out.put("no run of records of NEW holds a conversion of OLD: " + none_found + "\n");
    }
  }

  for (int64_t i = 1; first && i <= count; ++i) {
    v.message = i;
    v.record = first + i - 1;
    std::span<const uint8_t> new_raw, old_raw;
    if (v.record <= records) {
      if (Result r = read_record(new_packet, v.record, new_raw); r.cannot_run()) return r;
    }
    if (new_raw.empty()) {
      put_missing(v, i, count, v.record);
      break;
    }
    if (Result r = read_record(old_packet, i, old_raw); r.cannot_run()) return r;
    if (old_raw.empty()) break;  // the old file shrank since it was opened
    if (Result r = verify_message(v, old_raw, new_raw); r.cannot_run()) return r;
  }
  if (stop.message) {
    ++v.mismatches;
    out.put("message " + std::to_string(stop.message) +
            ": a conversion stops here with 100, as " + stop.why + "\n");
  }
  out.put("summary: " + counted(count, "message"));
  if (count > 0 && first) {
    out.put(" against records " + std::to_string(first) + " to " +
            std::to_string(first + count - 1));
  }
  out.put(", " + counted(v.mismatches, "mismatch", "mismatches") + "\n");
  return {v.mismatches ? Verdict::kProblems : Verdict::kAllWell, {}};
}

}  // namespace pkt
