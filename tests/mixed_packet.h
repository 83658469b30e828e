// Old packets for the fault tests: many messages of mixed text, so that a
// run cut short anywhere cuts through every kind of body item, and now and
// then a message long enough to reach the body file in several blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace pkt::test {

// `count` messages from `seed`: up to six lines of runs, line-break marks
// after blanks, tag texts, character 255 and random bytes, some with no
// lines at all; every `long_every`-th message (counting from 1) holds 120
// full lines that condense to about 15,000 bytes, past a block of 12,280.
std::vector<OldMessage> mixed_messages(size_t count, uint32_t seed, size_t long_every);

// The old packet as written to disk, to prove that a run leaves it as it was.
struct OldFiles {
  std::string pto, dto;
  bool operator==(const OldFiles&) const = default;
};
OldFiles read_old(const std::string& base);

}  // namespace pkt::test
