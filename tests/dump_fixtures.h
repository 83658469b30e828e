// Fixtures of the pktdump tests: new packets made by pktconv from old ones,
// and new records written by hand.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "formats/new_pointer.h"
#include "forms/output.h"
#include "harness.h"

namespace pkt::test {

inline const std::string kPktdump = PKTDUMP_PATH;

// Writes the old packet OLD in `dir` and converts it into NEW.
inline void convert_into_new(const TempDir& dir, std::vector<OldMessage> messages) {
  write_old_packet(dir / "OLD", std::move(messages));
  const Outcome o = run(PKTCONV_PATH, {dir / "OLD", dir / "NEW"});
  if (o.status != 0) throw std::runtime_error("pktconv failed: " + o.out);
}

// A file name as pktdump writes it inside a JSON string (backslashes of
// Windows paths escaped).
inline std::string json_path(std::string_view path) {
  std::string out;
  for (char c : shown(path)) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// A key as pktdump shows it.
inline std::string key_text(int32_t key) { return hex32(static_cast<uint32_t>(key)); }

inline std::string encode_new(const POLDPTRRCD& rec) {
  uint8_t raw[POLDPTRRCD_SIZE] = {};
  encode_new_pointer(rec, raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

// A well-formed new record of a body of `records` bytes at `where`.
inline POLDPTRRCD new_record(int32_t where, int32_t records) {
  POLDPTRRCD rec;
  rec.INFO[0].assign("A");
  rec.INFO[1].assign("B");
  rec.SUBJECT.assign("S");
  rec.DATE = 0x1B9FBF7D;
  rec.CONFERENCE.assign("C");
  rec.WHERE = where;
  rec.RECORDS = records;
  rec.KEYCRC = rec.THRDID = 0x12345678;
  return rec;
}

// An mbox with the date of each separator that took the export's time (its
// message has no real date: X-Packet-Date: stands in its header) written
// "EXPORT TIME", so that exports made at other moments compare equal.
inline std::string without_export_times(const std::string& mbox) {
  std::vector<std::string> lines;
  std::istringstream in(mbox);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t separator = 0;
  bool in_header = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!in_header && lines[i].starts_with("From ") && (i == 0 || lines[i - 1].empty())) {
      separator = i;
      in_header = true;
    } else if (in_header && lines[i].empty()) {
      in_header = false;
    } else if (in_header && lines[i].starts_with("X-Packet-Date: ") &&
               lines[separator].size() >= 24) {
      lines[separator].replace(lines[separator].size() - 24, 24, "EXPORT TIME");
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  if (!mbox.empty() && mbox.back() != '\n') out.pop_back();
  return out;
}

}  // namespace pkt::test
