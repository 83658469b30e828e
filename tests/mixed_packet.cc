/*
 * Builds the old-packet messages the fault tests share, the same for a given seed on every run. A
 * seeded Mersenne Twister inside LineGen draws both how many lines a message gets and the pieces
 * each line is made of. mixed_messages picks for each message either those random lines or a fixed
 * long body, and read_old snapshots the written packet files so they can be compared later.
 */
#include "mixed_packet.h"

#include <random>

#include "formats/tags.h"

namespace pkt::test {

namespace {

class LineGen {
 public:
  explicit LineGen(uint32_t seed) : rng_(seed) {}

  // Only the engine's raw output is used, so the packets are the same with
  // every standard library.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  std::string line() {
    // The target is 0 to 127, so some lines come out empty.
    const size_t target = below(128);
    std::string t;
    while (t.size() < target) {
      switch (below(7)) {
        case 0:
          // Run lengths are 5 to 34, each a single character picked from the six-character table.
          t.append(5 + below(30), "= \x01\xFFxV"[below(6)]);
          break;
        case 1:
          t.append(1 + below(6), ' ');
          t += '\x01';
          break;
        case 2:
          t += TAG_TEXTS[below(4)];
          break;
        case 3:
          t += static_cast<char>(below(256));
          break;
        default:
          for (uint32_t n = 1 + below(9); n != 0; --n) t += static_cast<char>('a' + below(26));
          t += ' ';
          break;
      }
    }
    // The last piece may overshoot the target: case 0 can add 34 characters to a line of 126,
    // making 160. The cut keeps each line within the 127 characters a line record holds.
    return t.substr(0, 127);
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

std::vector<OldMessage> mixed_messages(size_t count, uint32_t seed, size_t long_every) {
  LineGen gen(seed);
  std::string full_line;
  // The characters alternate between a and b, so no two neighbours are equal and nothing in the
  // line can condense.
  for (int i = 0; i < 127; ++i) full_line += static_cast<char>('a' + i % 2);
  std::vector<OldMessage> messages;
  messages.reserve(count);
  for (size_t i = 1; i <= count; ++i) {
    std::vector<std::string> lines;
    // Counting from 1 with long_every 2000, messages 2000, 4000 and so on are the long ones.
    if (i % long_every == 0) {
      lines.assign(120, full_line);
    } else {
      // Zero to six lines; a draw of 0 gives a message with no body.
      for (uint32_t n = gen.below(7); n != 0; --n) lines.push_back(gen.line());
    }
    messages.push_back(message("From " + std::to_string(i), "To", "Subject",
                               std::move(lines)));
  }
  return messages;
}

OldFiles read_old(const std::string& base) {
  return {read_file(base + ".PTO"), read_file(base + ".DTO")};
}

}  // namespace pkt::test
