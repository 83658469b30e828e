// The benchmark's packet generator (bench/make_bench_packet.cc) on a small
// size: the same seed gives the same bytes, the packet has the promised
// shape, and the converter takes it whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/old_packet.h"
#include "harness.h"

namespace pkt::test {
namespace {

// Two small fortune files, and the index and link that sit beside them in
// Debian's folder and must be skipped.
std::string write_texts(const TempDir& dir) {
  std::string texts = dir / "texts";
  std::filesystem::create_directory(texts);
  write_file(texts + "/zeta",
             "A short one.\n%\nTwo lines\n\tand a tab.\n%\n"
             "A line long enough to be split over two line records once it is "
             "typed as one paragraph, which the generator does now and then, "
             "so here it is.\n        -- Someone\n%\n");
  write_file(texts + "/alpha", "Fortune favours the brave.\n%\n\n%\nAll\nis\nwell.\n");
  write_file(texts + "/alpha.dat", std::string("\x00\x01\x02\xff", 4));
  std::filesystem::create_symlink("alpha", texts + "/alpha.u8");
  return texts;
}

Outcome make_packet(const std::string& texts, const std::string& base,
                 const std::string& seed) {
  return run(MAKE_BENCH_PACKET_PATH, {"--messages", "25", "--records", "300",
                                      "--seed", seed, "--text", texts, base});
}

TEST(BenchPacket, SameSeedSameBytes) {
  TempDir dir;
  std::string texts = write_texts(dir);
  ASSERT_EQ(make_packet(texts, dir / "A", "7").status, 0);
  ASSERT_EQ(make_packet(texts, dir / "B", "7").status, 0);
  ASSERT_EQ(make_packet(texts, dir / "C", "8").status, 0);
  EXPECT_EQ(read_file(dir / "A.PTO"), read_file(dir / "B.PTO"));
  EXPECT_EQ(read_file(dir / "A.DTO"), read_file(dir / "B.DTO"));
  EXPECT_NE(read_file(dir / "A.PTO"), read_file(dir / "C.PTO"));
}

TEST(BenchPacket, ShapeAndConversion) {
  TempDir dir;
  Outcome g = make_packet(write_texts(dir), dir / "P", "1");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_NE(g.out.find("messages=25\n"), std::string::npos) << g.out;

  std::string pto = read_file(dir / "P.PTO"), dto = read_file(dir / "P.DTO");
  ASSERT_EQ(pto.size(), 25 * OLDPOINTER_SIZE);
  ASSERT_EQ(dto.size(), 300 * DATARECORD_SIZE);
  for (const OLDPOINTER& rec : read_old_pointers(dir / "P.PTO")) {
    EXPECT_GE(rec.RECORDS, 5);
    EXPECT_LE(rec.RECORDS, 80);
    EXPECT_LE(rec.WHERE + rec.RECORDS, 300);
    EXPECT_EQ(rec.DATE.len, 17);
  }
  for (size_t r = 0; r < 300; ++r) {
    EXPECT_LE(static_cast<uint8_t>(dto[r * DATARECORD_SIZE]), 127) << r;
  }

  Outcome o = run(PKTCONV_PATH, {dir / "P", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP").size(), 25u);
}

// In order, as a mail program wrote a packet: each body right after the one
// before, as many as fit in the records WHERE can address.
TEST(BenchPacket, InOrderBodiesFollowEachOtherUpToTheAddressableRecords) {
  TempDir dir;
  Outcome g = run(MAKE_BENCH_PACKET_PATH,
                  {"--in-order", "--seed", "2", "--text", write_texts(dir), dir / "P"});
  ASSERT_EQ(g.status, 0) << g.err;

  std::string pto = read_file(dir / "P.PTO"), dto = read_file(dir / "P.DTO");
  ASSERT_EQ(pto.size() % OLDPOINTER_SIZE, 0u);
  const std::vector<OLDPOINTER> records = read_old_pointers(dir / "P.PTO");
  const size_t messages = records.size();
  uint32_t next = 0;
  for (size_t i = 0; i < messages; ++i) {
    const OLDPOINTER& rec = records[i];
    ASSERT_EQ(rec.WHERE, next) << "message " << i;
    EXPECT_GE(rec.RECORDS, 3);
    EXPECT_LE(rec.RECORDS, 36);
    next += rec.RECORDS;
  }
  EXPECT_EQ(dto.size(), size_t{next} * DATARECORD_SIZE);
  EXPECT_LE(next, 65536u);
  EXPECT_GT(next, 65536u - 36);
  EXPECT_NE(g.out.find("messages=" + std::to_string(messages) + "\n"), std::string::npos);

  Outcome o = run(PKTCONV_PATH, {dir / "P", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP").size(), messages);
}

}  // namespace
}  // namespace pkt::test
