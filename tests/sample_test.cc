// The sample packet in examples/ is what make_sample writes from its text,
// and it converts cleanly.
#include <gtest/gtest.h>

#include "harness.h"

namespace pkt::test {
namespace {

TEST(Sample, CommittedPacketMatchesItsText) {
  TempDir dir;
  Outcome o = run(MAKE_SAMPLE_PATH, {std::string(EXAMPLES_DIR) + "/sample.txt", dir / "S"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_file(dir / "S.PTO"), read_file(std::string(EXAMPLES_DIR) + "/SAMPLE.PTO"));
  EXPECT_EQ(read_file(dir / "S.DTO"), read_file(std::string(EXAMPLES_DIR) + "/SAMPLE.DTO"));
}

TEST(Sample, ConvertsEveryMessage) {
  TempDir dir;
  Outcome o = run(PKTCONV_PATH, {std::string(EXAMPLES_DIR) + "/SAMPLE", dir / "NEW"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_TRUE(o.err.ends_with("1\r2\r3\r4\r5\r6\r")) << o.err;
  EXPECT_EQ(read_new_pointers(dir / "NEW.PLP").size(), 6u);
}

}  // namespace
}  // namespace pkt::test
