// Line records read ahead of the messages: whichever order the messages'
// ranges come in (following one another, crossing the end of a block read
// ahead, jumping back, running past the end of the line file), a run
// writes the bytes and stops where converting each message in a run of
// its own does, since each such run reads only its own message's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/old_packet.h"
#include "harness.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;

// A line file of several read-ahead blocks: record i has a text of its own
// with a run to condense, and ends its line.
std::string line_file(size_t records) {
  std::string dto;
  for (size_t i = 0; i < records; ++i) {
    std::string text = "line " + std::to_string(i) + " ";
    text.append(i % 40, static_cast<char>('a' + i % 26));
    text += (i % 3 == 0) ? "   \x01" : "\x01";
    dto += encode_line(text);
  }
  return dto;
}

struct Range {
  uint16_t where, records;
};

// In order through two block ends, an empty range, one inside what was
// read, one that jumps back, one that follows it, and a last one that
// follows and may run past the end of the line file.
const std::vector<Range> kRanges = {{0, 100},  {100, 2000}, {2100, 0},   {2100, 50},
                                    {10, 30},  {40, 2500},  {2540, 3000}};

std::string pointer(const Range& r, size_t number) {
  OldMessage m = message("From " + std::to_string(number), "All", "Subject", {});
  m.rec.WHERE = r.where;
  m.rec.RECORDS = r.records;
  return encode(m.rec);
}

TEST(ReadAhead, RunWritesAndStopsAsEachMessageConvertedAlone) {
  const std::string whole = line_file(5540);
  struct Case {
    const char* what;
    size_t dto_size;
    int status;
    size_t converted;
  } cases[] = {
      {"the line file holds every range", whole.size(), 0, 7},
      {"the last range runs past the end", 5000 * DATARECORD_SIZE, 100, 6},
      {"the last range ends in a fragment", 5000 * DATARECORD_SIZE + 77, 100, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    const std::string dto = whole.substr(0, k.dto_size);
    std::string pto;
    for (size_t i = 0; i < kRanges.size(); ++i) pto += pointer(kRanges[i], i + 1);
    write_file(dir / "OLD.PTO", pto);
    write_file(dir / "OLD.DTO", dto);

    // Each message alone, appended to one new packet, up to the first stop.
    Outcome alone;
    for (size_t i = 0; i < kRanges.size(); ++i) {
      const std::string base = dir / ("ONE" + std::to_string(i));
      write_file(base + ".PTO", pointer(kRanges[i], i + 1));
      write_file(base + ".DTO", dto);
      alone = run(kPktconv, {base, dir / "ALONE"});
      if (alone.status != 0) break;
    }

    ASSERT_EQ(alone.status, k.status) << alone.out;
    ASSERT_EQ(read_new_pointers(dir / "ALONE.PLP").size(), k.converted);

    Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
    EXPECT_EQ(o.status, alone.status);
    EXPECT_EQ(o.out, alone.out);
    EXPECT_EQ(read_file(dir / "NEW.PLP"), read_file(dir / "ALONE.PLP"));
    EXPECT_EQ(read_file(dir / "NEW.PLD"), read_file(dir / "ALONE.PLD"));
  }
}

}  // namespace
}  // namespace pkt::test
