#include "read/name_fold.h"

namespace pkt {

unsigned char fold_letter(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  switch (c) {
    case 0x80: return 0x87;  // C cedilla
    case 0x8E: return 0x84;  // A diaeresis
    case 0x8F: return 0x86;  // A ring
    case 0x90: return 0x82;  // E acute
    case 0x92: return 0x91;  // AE
    case 0x99: return 0x94;  // O diaeresis
    case 0x9A: return 0x81;  // U diaeresis
    case 0xA5: return 0xA4;  // N tilde
    case 0xE4: return 0xE5;  // Sigma
    case 0xE8: return 0xED;  // Phi
    default: return c;
  }
}

std::string fold_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool blank = false;
  for (unsigned char c : name) {
    if (is_fold_blank(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(fold_letter(c));
  }
  return out;
}

}  // namespace pkt
