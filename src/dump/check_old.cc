// The check of an old packet: what the converter would meet, message by
// message, reading each message's line records as it would.
#include <string>

#include "dump/check_report.h"
#include "formats/old_packet.h"
#include "read/old_lines.h"

namespace pkt {

namespace {

constexpr int64_t kLineSize = DATARECORD_SIZE;
constexpr size_t kLineCapacity = decltype(DATARECORD::DATA)::kCapacity;

Result check_lines(Packet& p, int64_t n, const OLDPOINTER& rec, Checker& c) {
  const ProblemSink report = c.sink();
  OldLines lines;
  LineRead end;
  const SysError err = walk_lines(p.data, rec, lines, end, [&](const OldLines& line) {
    if (line.length_byte > kLineCapacity) report(line_length_above_capacity(p, n, line));
  });
  if (err) return cannot_run(p.data.path, err);
  if (end == LineRead::kPastEnd) {
    const int64_t last = int64_t{rec.WHERE} + rec.RECORDS - 1;
    Problem problem = {ProblemKind::kLinesPastEnd, n, p.data.path, lines.next,
                       "line records " + std::to_string(rec.WHERE) + " to " +
                           std::to_string(last) +
                           " run past the end of the line file, which holds " +
                           std::to_string(p.data.size / kLineSize) + " whole line records"};
    // The converter stops at the first line record it cannot read whole.
    if (c.stops_at == 0) {
      c.stops_at = n;
      problem.stops_conversion = true;
      problem.text += "; a conversion stops here with 100";
    }
    report(problem);
  }
  return {};
}

}  // namespace

Result check_old_packet(Packet& p, Checker& c) {
  const int64_t count = p.messages();
  for (int64_t n = 1; n <= count; ++n) {
    std::span<const uint8_t> record;
    if (Result r = read_record(p, n, record); r.cannot_run()) return r;
    if (record.empty()) break;  // the file shrank since it was opened
    check_lengths(p, n, record, c.sink());
    OLDPOINTER rec;
    decode_old_pointer(record.first<OLDPOINTER_SIZE>(), rec);
    if (Result r = check_lines(p, n, rec, c); r.cannot_run()) return r;
  }
  if (Result r = check_pointer_fragment(p, c); r.cannot_run()) return r;

  const int64_t bytes = p.data.size % kLineSize;
  if (bytes != 0) {
    c.sink()({ProblemKind::kLineFragment, 0, p.data.path, p.data.size - bytes,
              "a trailing fragment of " + counted(bytes, "byte") +
                  ", not a whole line record"});
  }
  return {};
}

}  // namespace pkt
