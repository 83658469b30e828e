// What a run cut short is measured against: an old packet and its clean
// conversion, and the reading of a stopped run's console and new pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/old_packet.h"
#include "harness.h"
#include "mixed_packet.h"

namespace pkt::test {

// "Runtime error NNN at SSSS:OOOO." and CR LF.
std::string stop_message(int error, const char* where);

struct NewFiles {
  std::string plp, pld;
};

NewFiles read_new(const std::string& base);

// The last running count on the console: the digits before the last
// carriage return that no line feed follows. 0 before the first count.
int64_t last_count(std::string_view err);

// An old packet and its clean conversion, the yardstick of every run cut
// short.
struct Yardstick {
  TempDir dir;
  std::string old_base;
  OldFiles old;
  NewFiles clean;
  size_t messages = 0;

  explicit Yardstick(std::vector<OldMessage> list);

  OLDPOINTER old_record(size_t i) const;
};

// Twenty messages with empty bodies, so that the pointer file grows alone
// at first, then mixed ones with a long one every fifteenth. `more` adds
// messages at the end: with 300 the packet is large enough for the writes
// to be made on a second thread, and every stop must be the same.
std::vector<OldMessage> medium_packet(size_t more);

// The two sizes of medium packet every stop is tried on.
inline constexpr size_t kMoreMessages[] = {0, 300};

}  // namespace pkt::test
