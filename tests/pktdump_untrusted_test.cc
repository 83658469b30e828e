// Every input is untrusted: packets of random bytes, with random WHERE,
// RECORDS and length bytes, give a report from every command, never a crash
// nor a read outside a record or a body.
#include <gtest/gtest.h>

#include <random>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

TEST(DumpUntrusted, RandomPacketsGiveAReportNeverACrash) {
  std::mt19937 rng(1993);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto bytes = [&](size_t n) {
    std::string s(n, '\0');
    // The body stream's special bytes come often, to reach every item.
    const char pool[] = {'\xFF', '\x01', ' ', '\x04', '\x05', 'a'};
    for (char& c : s) c = below(2) ? pool[below(sizeof pool)] : static_cast<char>(below(256));
    return s;
  };
  const int32_t extremes[] = {0, 1, -1, 0x7FFFFFFF, INT32_MIN, 200};
  TempDir dir;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    const std::string pld = bytes(below(300));
    std::string plp;
    for (uint32_t n = below(5); n > 0; --n) {
      std::string rec = bytes(POLDPTRRCD_SIZE);
      put_i32(reinterpret_cast<uint8_t*>(rec.data()) + 152,
              below(2) ? extremes[below(6)] : static_cast<int32_t>(below(300)));
      put_i32(reinterpret_cast<uint8_t*>(rec.data()) + 156,
              below(2) ? extremes[below(6)] : static_cast<int32_t>(below(300)));
      plp += rec;
    }
    plp += bytes(below(3) ? 0 : below(192));
    std::string pto;
    for (uint32_t n = below(4); n > 0; --n) {
      std::string rec = bytes(OLDPOINTER_SIZE);
      put_u16(reinterpret_cast<uint8_t*>(rec.data()) + 182, below(2) ? 65535 : below(8));
      put_u16(reinterpret_cast<uint8_t*>(rec.data()) + 184, below(2) ? 65535 : below(8));
      pto += rec;
    }
    write_file(dir / "P.PLP", plp);
    write_file(dir / "P.PLD", pld);
    write_file(dir / "O.PTO", pto + bytes(below(3) ? 0 : below(205)));
    write_file(dir / "O.DTO", bytes(128 * below(8) + (below(3) ? 0 : below(128))));

    const std::vector<std::vector<std::string>> commands = {
        {"list", "P"},          {"show", "P"},      {"show", "--raw", "P", "1", "9"},
        {"show", "--json", "P"}, {"check", "P"},     {"check", "--json", "O"},
        {"show", "O"},          {"check", "O"},     {"verify", "O", "P"},
        {"verify", "--first", "2", "O", "P"}};
    for (const auto& args : commands) {
      Outcome o = run(kPktdump, args, {.cwd = dir.path});
      EXPECT_TRUE(o.status == 0 || o.status == 1) << args[0] << " " << o.status;
      EXPECT_EQ(o.err, "") << args[0];
    }
  }
}

}  // namespace
}  // namespace pkt::test
