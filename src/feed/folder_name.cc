/*
 * Builds a conference's folder name from its folded name, one byte at a time. A small set of bytes
 * is kept, a blank becomes "_" and every other byte is escaped as "+HH". The first letter of a
 * Windows device name is then escaped as well.
 */
#include "feed/folder_name.h"

#include <algorithm>
#include <string_view>

#include "dump/message_filter.h"
#include "formats/bytes.h"

namespace pkt {

namespace {

bool is_device_name(std::string_view name) {
  static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul"};
  if (std::find(std::begin(kDevices), std::end(kDevices), name) != std::end(kDevices)) {
    return true;
  }
  // Only "com" or "lpt" followed by one digit from 1 to 9 counts, so "com0" and "com10" stay
  // ordinary names.
  return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) &&
         name[3] >= '1' && name[3] <= '9';
}

void put_escaped(std::string& out, uint8_t b) {
  out += '+';
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

}  // namespace

std::string conference_folder_name(std::span<const uint8_t> conference) {
  // No escape can give "+n", because escapes write capital hexadecimal digits, so no other
  // conference yields this name.
  if (conference.empty()) return "+none";
  const std::string folded = folded_conference(conference);
  std::string out;
  for (char c : folded) {
    const auto b = static_cast<uint8_t>(c);
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-') {
      out += c;
    } else if (b == ' ') {
      out += '_';
    } else {
      put_escaped(out, b);
    }
  }
  // The check runs on the finished name, whose letters are already lower case: "CON" becomes "con"
  // and then "+63on".
  if (is_device_name(out)) {
    std::string name;
    put_escaped(name, static_cast<uint8_t>(out[0]));
    out = name + out.substr(1);
  }
  return out;
}

}  // namespace pkt
