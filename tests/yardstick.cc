/*
 * Builds the yardstick that a cut-short conversion is checked against. Yardstick writes the old
 * packet, reads it back, and converts it once with pktconv into CLEAN. The free helpers format a
 * stop message, read a new pair and take the last count from the console.
 */
#include "yardstick.h"

#include <cstdio>
#include <span>
#include <stdexcept>

namespace pkt::test {

std::string stop_message(int error, const char* where) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\r\n", error, where);
  return line;
}

NewFiles read_new(const std::string& base) {
  return {read_file(base + ".PLP"), read_file(base + ".PLD")};
}

int64_t last_count(std::string_view err) {
  for (size_t cr = err.rfind('\r'); cr != std::string_view::npos && cr > 0;
       cr = err.rfind('\r', cr - 1)) {
    // A CR followed by LF ends a line, not a count. For "1\r2\rRuntime error…\r\n", the final CR
    // is skipped and "2" is returned.
    if (cr + 1 < err.size() && err[cr + 1] == '\n') continue;
    size_t start = cr;
    while (start > 0 && err[start - 1] >= '0' && err[start - 1] <= '9') --start;
    // A CR with no digits before it gives 0.
    return start == cr ? 0 : std::stoll(std::string(err.substr(start, cr - start)));
  }
  return 0;
}

Yardstick::Yardstick(std::vector<OldMessage> list) : old_base(dir / "OLD") {
  messages = list.size();
  write_old_packet(old_base, std::move(list));
  old = read_old(old_base);
  Outcome o = run(PKTCONV_PATH, {old_base, dir / "CLEAN"});
  if (o.status != 0) throw std::runtime_error("the clean run failed: " + o.out);
  clean = read_new(dir / "CLEAN");
}

OLDPOINTER Yardstick::old_record(size_t i) const {
  OLDPOINTER rec;
  // Record i starts at byte i * OLDPOINTER_SIZE of the .PTO text, so i must be below its record
  // count.
  decode_old_pointer(std::span<const uint8_t, OLDPOINTER_SIZE>(
                         reinterpret_cast<const uint8_t*>(old.pto.data()) +
                             i * OLDPOINTER_SIZE,
                         OLDPOINTER_SIZE),
                     rec);
  return rec;
}

std::vector<OldMessage> medium_packet(size_t more) {
  // This gives 20 + 60 + more messages, for example 380 when more is 300.
  std::vector<OldMessage> list(20, message("A", "B", "S", {}));
  for (OldMessage& m : mixed_messages(60, 7, 15)) list.push_back(std::move(m));
  for (OldMessage& m : mixed_messages(more, 11, 50)) list.push_back(std::move(m));
  return list;
}

}  // namespace pkt::test
