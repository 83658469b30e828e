// Text shown through the code page table turned back into the bytes of
// code page 437 it was made from: a name typed on the command line, or a
// text of the archive's database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/cp437.h"

namespace pkt {

class Cp437Bytes {
 public:
  // A line end stands for the line-break mark, as the archive's texts
  // write it.
  explicit Cp437Bytes(const Cp437& cp);

  // False when a character of UTF8 has no byte in the code page.
  bool of(std::string_view utf8, std::string& bytes) const;

 private:
  std::unordered_map<std::string_view, uint8_t> byte_;
};

}  // namespace pkt
