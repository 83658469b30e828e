// Old packets that no well-behaved writer makes: every length byte above
// its capacity, and random bytes. The converter must end cleanly or stop
// with its stop message, never crash (the sanitizer build runs these too),
// and leave a consistent new packet and the old packet as it was.
#include <gtest/gtest.h>

#include <random>

#include "formats/old_packet.h"
#include "harness.h"
#include "mixed_packet.h"
#include "packet_check.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;

// Sets every length byte of the packet's records, given its capacity.
template <typename LengthOf>
OldFiles with_lengths(OldFiles p, LengthOf length_of) {
  for (size_t at = 0; at + OLDPOINTER_SIZE <= p.pto.size(); at += OLDPOINTER_SIZE) {
    for (const StringField& s : kOldPointerStrings) {
      p.pto[at + s.offset] = static_cast<char>(length_of(s.capacity));
    }
  }
  for (size_t at = 0; at < p.dto.size(); at += DATARECORD_SIZE) {
    p.dto[at] = static_cast<char>(length_of(127));
  }
  return p;
}

struct Converted {
  Outcome outcome;
  std::string plp, pld;
};

Converted convert(const TempDir& dir, const std::string& name, const OldFiles& old) {
  write_file(dir / name + ".PTO", old.pto);
  write_file(dir / name + ".DTO", old.dto);
  Converted c;
  c.outcome = run(kPktconv, {dir / name, dir / name + "_NEW"});
  c.plp = read_file(dir / name + "_NEW.PLP");
  c.pld = read_file(dir / name + "_NEW.PLD");
  EXPECT_TRUE(read_old(dir / name) == old) << "the old packet changed";
  return c;
}

// A length byte above its capacity is read as the capacity: the field's
// text is all the characters the record holds for it, nothing beyond.
TEST(HostileInput, EveryLengthAboveItsCapacityReadsAsTheCapacity) {
  TempDir dir;
  write_old_packet(dir / "SOURCE", mixed_messages(300, 11, 100));
  const OldFiles source = read_old(dir / "SOURCE");
  std::mt19937 rng(5);
  const OldFiles overlong = with_lengths(source, [&](uint8_t capacity) {
    return capacity + 1 + rng() % (255 - capacity);
  });
  const OldFiles at_capacity = with_lengths(source, [](uint8_t capacity) { return capacity; });

  const Converted got = convert(dir, "OVER", overlong);
  const Converted want = convert(dir, "FULL", at_capacity);
  ASSERT_EQ(got.outcome.status, 0) << got.outcome.out;
  EXPECT_EQ(got.outcome.out, "");
  EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
  EXPECT_EQ(got.plp.size(), 300 * POLDPTRRCD_SIZE);
  EXPECT_TRUE(got.plp == want.plp && got.pld == want.pld);
}

// Random pointer and line files, half of them with every message's line
// range set inside the line file so that the run gets past the first
// message, and some with a trailing fragment in either file.
TEST(HostileInput, RandomPacketsEndCleanlyOrStopWith100) {
  int clean_ends = 0, stops = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto random_bytes = [&](size_t n) {
      std::string s(n, '\0');
      for (char& c : s) c = static_cast<char>(rng());
      return s;
    };
    const size_t messages = rng() % 12;
    const size_t lines = rng() % 64;
    OldFiles old{random_bytes(messages * OLDPOINTER_SIZE), random_bytes(lines * DATARECORD_SIZE)};
    if (seed % 2 == 0 && lines > 0) {
      for (size_t m = 0; m < messages; ++m) {
        const uint16_t where = static_cast<uint16_t>(rng() % lines);
        const uint16_t count = static_cast<uint16_t>(rng() % (lines - where + 1));
        put_u16(reinterpret_cast<uint8_t*>(old.pto.data()) + m * OLDPOINTER_SIZE + 182, count);
        put_u16(reinterpret_cast<uint8_t*>(old.pto.data()) + m * OLDPOINTER_SIZE + 184, where);
      }
    }
    if (seed % 5 == 0) old.pto += random_bytes(1 + rng() % (OLDPOINTER_SIZE - 1));
    if (seed % 7 == 0) old.dto += random_bytes(1 + rng() % (DATARECORD_SIZE - 1));

    TempDir dir;
    const Converted got = convert(dir, "OLD", old);
    const size_t converted = got.plp.size() / POLDPTRRCD_SIZE;
    EXPECT_EQ(got.plp.size() % POLDPTRRCD_SIZE, 0u);
    EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
    if (got.outcome.status == 0) {
      ++clean_ends;
      EXPECT_EQ(got.outcome.out, "");
      EXPECT_EQ(converted, messages);
    } else if (got.outcome.out == "Runtime error 100 at 0003:0020.\r\n") {
      ++stops;
      EXPECT_EQ(got.outcome.status, 100);
      EXPECT_EQ(converted, messages);
    } else {
      ++stops;
      EXPECT_EQ(got.outcome.status, 100);
      EXPECT_EQ(got.outcome.out, "Runtime error 100 at 0004:0020.\r\n");
      EXPECT_LT(converted, messages);
    }
  }
  EXPECT_GT(clean_ends, 0);
  EXPECT_GT(stops, 0);
  RecordProperty("clean_ends", clean_ends);
  RecordProperty("stops", stops);
}

}  // namespace
}  // namespace pkt::test
