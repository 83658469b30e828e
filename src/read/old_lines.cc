/*
 * Walks an old message's line records in file order through view_jump_at. Each line is one
 * DATARECORD_SIZE record from WHERE onward. The code also locates where the line file runs out.
 */
#include "read/old_lines.h"

#include <algorithm>
#include <string>

namespace pkt {

namespace {
constexpr int64_t kLineSize = DATARECORD_SIZE;
}

void start_lines(OldLines& lines, BlockReader& file, const OLDPOINTER& rec) {
  lines.file = &file;
  // WHERE counts line records, not bytes.
  lines.next = int64_t{rec.WHERE} * kLineSize;
  lines.left = rec.RECORDS;
}

SysError next_line(OldLines& lines, LineRead& what) {
  if (lines.left == 0) {
    what = LineRead::kEnd;
    return {};
  }
  // The message's lines still to come in one view, so that the first line
  // of a message reads them all and the others read nothing.
  const auto rest = static_cast<size_t>(
      std::min<int64_t>(lines.left * kLineSize, static_cast<int64_t>(kBlockSize)));
  std::span<const uint8_t> view;
  if (SysError err = view_jump_at(*lines.file, lines.next, rest, view)) return err;
  // A view shorter than one record means the record at next is not whole. next and left stay as
  // they were, so lines_past_end can name that record.
  if (view.size() < DATARECORD_SIZE) {
    what = LineRead::kPastEnd;
    return {};
  }
  lines.offset = lines.next;
  lines.length_byte = view[0];
  decode_data_record(view.first<DATARECORD_SIZE>(), lines.DAT);
  lines.next += kLineSize;
  --lines.left;
  what = LineRead::kLine;
  return {};
}

Problem lines_past_end(const OldLines& lines, int64_t message, std::string_view file) {
  const int64_t index = lines.next / kLineSize;
  return {ProblemKind::kLinesPastEnd, message, file, lines.next,
          "line record " + std::to_string(index) + " reaches past the end of the line file"};
}

int64_t first_missing_line(const OLDPOINTER& rec, int64_t size) {
  const int64_t whole = size / kLineSize;
  // With 12 whole records: WHERE 10 and RECORDS 5 give max(10, 12) = 12; WHERE 20 gives 20.
  if (rec.RECORDS == 0 || int64_t{rec.WHERE} + rec.RECORDS <= whole) return -1;
  return std::max<int64_t>(rec.WHERE, whole);
}

}  // namespace pkt
