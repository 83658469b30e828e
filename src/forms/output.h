// Where a command's output goes. Text is gathered and handed on in pieces of
// about 64 KiB, so that a body of any length passes through without being
// held whole, and the program, not the library, decides where it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pkt {

// "0x" and eight upper-case hexadecimal digits.
std::string hex32(uint32_t n);


struct Output {
  static constexpr size_t kPiece = 64 * 1024;

  void (*write)(void* ctx, std::string_view bytes) = nullptr;
  void* ctx = nullptr;
  std::string pending;

  void put(std::string_view s) {
    pending += s;
    if (pending.size() >= kPiece) flush();
  }
  void put(char c) {
    pending += c;
    if (pending.size() >= kPiece) flush();
  }
  void put_number(int64_t n);
  void put_hex32(uint32_t n);
  void flush();
};

}  // namespace pkt
