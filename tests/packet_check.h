// Checks of a new packet after a run that may have been cut short, and the
// length bytes of each record layout they rest on, shared by the fault
// tests and the packet fuzz target. Each check returns "" when the packet
// holds up, or a description of the first thing wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pkt::test {

// A length byte of a record layout and the capacity it may not pass.
struct StringField {
  size_t offset;
  uint8_t capacity;
};
inline constexpr StringField kOldPointerStrings[] = {
    {0, 30}, {31, 30}, {62, 30}, {93, 40}, {134, 17}, {152, 6},
    {159, 6}, {166, 6}, {173, 8}, {186, 12}};
inline constexpr StringField kDataRecordStrings[] = {{0, 127}};
inline constexpr StringField kNewPointerStrings[] = {
    {0, 31}, {32, 31}, {64, 40}, {109, 8}, {118, 8}, {127, 8}, {136, 15}, {160, 15}};

// What a reader relies on in every whole record of the pointer file `plp`:
// its string lengths are within their capacities, THRDID equals KEYCRC,
// and its body lies wholly inside the body file `pld` and is well formed.
// A torn record at the end of `plp` is no record: the next run overwrites
// it.
std::string check_new_packet(std::string_view plp, std::string_view pld);

// The first `n` records of `plp` are byte for byte those of a clean run
// (`clean_plp`), and `pld` is a prefix of the clean run's body file that
// holds at least their bodies: bytes written before a stop are final.
std::string check_clean_prefix(std::string_view plp, std::string_view pld,
                               std::string_view clean_plp, std::string_view clean_pld,
                               size_t n);

// The byte just past the body of record `n - 1` of `plp`: where the bodies
// of its first `n` records end, 0 when n is 0.
int64_t bodies_end(std::string_view plp, size_t n);

}  // namespace pkt::test
