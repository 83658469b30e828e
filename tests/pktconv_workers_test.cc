// Messages condensed on worker threads: whatever the number of workers, a
// run writes the bytes and the console lines of a run with none. The
// packet crosses every hand-over the workers have: many batches, bodies
// that fill a batch's arena before its message count, a message too large
// for any batch (converted by the run's own thread between batches), the
// largest message a line file can address, ranges that jump back, and
// messages with no lines.
//
// The stop tests (full disk, cut line file, interrupt, kill, read-ahead,
// the 2 GiB guard) run a second time with workers forced on (CMakeLists.txt,
// "Workers." tests): every stop must leave what one thread leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/old_packet.h"
#include "harness.h"
#include "mixed_packet.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;

OldMessage full_lines(size_t n) {
  std::string line;
  for (int i = 0; i < 127; ++i) line += static_cast<char>('a' + i % 3);
  return message("Long", "All", "Many lines", std::vector<std::string>(n, line));
}

std::vector<OldMessage> packet() {
  std::vector<OldMessage> list = mixed_messages(3000, 1989, 200);
  // Too large for a batch's arena (more than 512 KiB of text).
  list.insert(list.begin() + 1000, full_lines(5000));
  // Each takes most of an arena: the second opens a batch of its own.
  list.insert(list.begin() + 2000, full_lines(3000));
  list.insert(list.begin() + 2001, full_lines(3000));
  // The largest message there is, last, where WHERE still reaches.
  list.push_back(full_lines(65535));
  return list;
}

// A run into a fresh new packet with `workers` workers from the first
// message on.
struct Converted {
  Outcome outcome;
  std::string plp, pld;
};

Converted convert(const std::string& old_base, const char* workers) {
  TempDir out;
  Converted c;
  RunOptions options;
  options.environment = {std::string("PKTCONV_WORKERS=") + workers};
  c.outcome = run(kPktconv, {old_base, out / "NEW"}, options);
  c.plp = read_file(out / "NEW.PLP");
  c.pld = read_file(out / "NEW.PLD");
  // The first console line names the new packet's own directory.
  c.outcome.err.erase(0, c.outcome.err.find("\r\n"));
  return c;
}

TEST(Workers, WriteTheBytesOfOneThread) {
  TempDir dir;
  const std::vector<OldMessage> list = packet();
  write_old_packet(dir / "OLD", list);
  // Every seventh message takes its lines from earlier in the line file.
  std::vector<OLDPOINTER> pointers = read_old_pointers(dir / "OLD.PTO");
  std::string pto;
  for (size_t i = 0; i < pointers.size(); ++i) {
    if (i % 7 == 3) pointers[i].WHERE = static_cast<uint16_t>(pointers[i].WHERE / 2);
    pto += encode(pointers[i]);
  }
  write_file(dir / "OLD.PTO", pto);

  const Converted alone = convert(dir / "OLD", "0");
  ASSERT_EQ(alone.outcome.status, 0) << alone.outcome.out;
  ASSERT_EQ(alone.plp.size(), list.size() * POLDPTRRCD_SIZE);
  for (const char* workers : {"1", "2", "5"}) {
    SCOPED_TRACE(std::string(workers) + " workers");
    const Converted c = convert(dir / "OLD", workers);
    EXPECT_EQ(c.outcome.status, 0) << c.outcome.out;
    EXPECT_EQ(c.outcome.out, alone.outcome.out);
    EXPECT_TRUE(c.outcome.err == alone.outcome.err);
    // Megabytes: compared without printing them.
    EXPECT_TRUE(c.plp == alone.plp);
    EXPECT_TRUE(c.pld == alone.pld);
  }
}

}  // namespace
}  // namespace pkt::test
