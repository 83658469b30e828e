// The messages' character set, the DOS code page 437, as UTF-8: one entry
// per byte value, taken once from the system's converter. Every byte has
// its own character (0 to 127 are ASCII), so text shown through the table
// can be turned back into the exact bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/sys_error.h"

namespace pkt {

struct Cp437 {
  std::array<std::array<char, 4>, 256> utf8{};
  std::array<uint8_t, 256> len{};

  std::string_view of(uint8_t b) const { return {utf8[b].data(), len[b]}; }
};

// What load_cp437 names when it fails.
#ifdef _WIN32
inline constexpr std::string_view kCp437Source = "converting code page 437 to UTF-8";
#else
inline constexpr std::string_view kCp437Source = "converting code page 437 (IBM437) to UTF-8";
#endif

// Fills the table: through the C library's iconv (IBM437, also known as
// CP437, to UTF-8) on POSIX, through the code page functions on Windows.
SysError load_cp437(Cp437& table);

}  // namespace pkt
