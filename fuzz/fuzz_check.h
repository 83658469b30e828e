// What the fuzz targets share. A broken property ends the process with
// abort(), which libFuzzer reports as a finding and saves the input that
// broke it; assert() would not do, since NDEBUG builds drop it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pkt::fuzz {

// The message goes to standard output: the fuzz runs discard standard
// error, which in-process conversions use as their console.
[[noreturn]] inline void broken(const char* property) {
  std::printf("broken property: %s\n", property);
  std::fflush(stdout);
  std::abort();
}

inline void require(bool holds, const char* property) {
  if (!holds) broken(property);
}

// A text with the changes the condenser is allowed to make undone on both
// sides of a comparison: character 255 becomes a blank, and every blank
// right before a line-break mark (character 1) goes.
inline std::string normalised(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '\xFF') ch = ' ';
    if (ch == '\x01') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out += ch;
  }
  return out;
}

}  // namespace pkt::fuzz
