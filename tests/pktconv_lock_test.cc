// Runs that append to one new packet at the same time: the new pointer
// file's lock lets one in at a time, so each run's messages stand whole and
// together, wherever the others' fall.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "harness.h"
#include "mixed_packet.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;
const std::string kPktdump = PKTDUMP_PATH;

constexpr size_t kRuns = 4;

// Which run a record came from: its first INFO field names it.
size_t run_of(const POLDPTRRCD& rec) {
  return static_cast<size_t>(rec.INFO[0].view().back() - '0');
}

TEST(Lock, RunsStartedTogetherEachAppendWhole) {
  TempDir dir;
  std::string olds[kRuns];
  size_t counts[kRuns];
  for (size_t i = 0; i < kRuns; ++i) {
    std::vector<OldMessage> list = mixed_messages(150 + 20 * i, 11 + static_cast<uint32_t>(i), 50);
    for (OldMessage& m : list) m.rec.INFO[0].assign("RUN " + std::to_string(i));
    counts[i] = list.size();
    olds[i] = dir / ("OLD" + std::to_string(i));
    write_old_packet(olds[i], std::move(list));
  }
  const size_t total = std::accumulate(counts, counts + kRuns, size_t{0});

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string new_base = dir / ("NEW" + std::to_string(round));
    Outcome outcomes[kRuns];
    std::vector<std::thread> runs;
    for (size_t i = 0; i < kRuns; ++i) {
      runs.emplace_back([&, i] { outcomes[i] = run(kPktconv, {olds[i], new_base}); });
    }
    for (std::thread& t : runs) t.join();
    for (const Outcome& o : outcomes) EXPECT_EQ(o.status, 0) << o.out;

    Outcome check = run(kPktdump, {"check", new_base});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find(", 0 problems,"), std::string::npos) << check.out;

    // Each run's records in one stretch, which verify finds its old packet
    // converted in.
    const std::vector<POLDPTRRCD> recs = read_new_pointers(new_base + ".PLP");
    ASSERT_EQ(recs.size(), total);
    bool seen[kRuns] = {};
    for (size_t at = 0; at < recs.size();) {
      const size_t i = run_of(recs[at]);
      ASSERT_LT(i, kRuns);
      ASSERT_FALSE(seen[i]) << "run " << i << " appears twice";
      seen[i] = true;
      for (size_t j = at; j < at + counts[i]; ++j) {
        ASSERT_EQ(run_of(recs[j]), i) << "record " << j + 1;
      }
      Outcome v = run(kPktdump, {"--first", std::to_string(at + 1), "verify", olds[i], new_base});
      EXPECT_EQ(v.status, 0) << v.out;
      at += counts[i];
    }
  }
}

}  // namespace
}  // namespace pkt::test
