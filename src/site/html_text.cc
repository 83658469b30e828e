#include "site/html_text.h"

#include <array>
#include <bit>
#include <cstdint>

#include "formats/body_stream.h"
#include "formats/bytes.h"
#include "read/name_fold.h"

namespace pkt {

namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t BEL = 7;
constexpr uint8_t ESC = 27;
constexpr uint8_t DEL = 127;

bool is_control(uint8_t b) { return b < 32 || b == DEL; }

// What a character that means something to HTML is written as; empty for
// every other byte.
constexpr std::string_view entity_of(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

void put_escaped_char(std::string& out, char c) {
  const std::string_view entity = entity_of(c);
  if (entity.empty()) {
    out += c;
  } else {
    out += entity;
  }
}

// Printable ASCII that HTML reads as itself. Most of a text is runs of
// these, and each run is appended whole: the pages of a large archive are
// hundreds of megabytes of such text.
constexpr std::array<bool, 256> kPlainTable = [] {
  std::array<bool, 256> t{};
  for (int b = 32; b < 127; ++b) t[b] = entity_of(static_cast<char>(b)).empty();
  return t;
}();

bool is_plain(char c) { return kPlainTable[static_cast<uint8_t>(c)]; }

constexpr uint64_t kOnes = 0x0101010101010101u;

// The top bit of each of the eight bytes of `w` that is no plain byte:
// outside printable ASCII, or one of & " (the bytes that are 0x26 with bit
// 2 set), < > (0x3E with bit 1 set) and '. As with not_printable, the
// lowest byte marked is always the first that is not plain.
uint64_t not_plain(uint64_t w) {
  return not_printable(w) | zero_bytes((w | 4 * kOnes) ^ ('&' * kOnes)) |
         zero_bytes((w | 2 * kOnes) ^ ('>' * kOnes)) | zero_bytes(w ^ ('\'' * kOnes));
}

// The end of the run of plain bytes that starts at text[at], found eight
// bytes at a time: most of a message's text is such runs.
size_t plain_end(std::string_view text, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  while (at + 8 <= text.size()) {
    const uint64_t marked = not_plain(get_u64(p + at));
    if (marked != 0) return at + static_cast<size_t>(std::countr_zero(marked)) / 8;
    at += 8;
  }
  while (at < text.size() && is_plain(text[at])) ++at;
  return at;
}

void put_hex_byte(std::string& out, uint8_t b) {
  out += "\\x";
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// The graphic rendition in force, as the codes set it; -1 is the default.
struct Rendition {
  int fg = -1;  // 0 to 7
  int bg = -1;  // 0 to 7
  bool bold = false;
  bool inverse = false;

  bool plain() const { return fg < 0 && bg < 0 && !bold && !inverse; }
  bool operator==(const Rendition&) const = default;
};

// The text is drawn as a DOS screen drew it: light grey (7) on black (0)
// by default, whatever the page's own colours are.
constexpr int kDefaultFg = 7;
constexpr int kDefaultBg = 0;

void open_span(std::string& out, const Rendition& r) {
  int fg = r.fg < 0 ? kDefaultFg : r.fg;
  int bg = r.bg < 0 ? kDefaultBg : r.bg;
  if (r.inverse) std::swap(fg, bg);
  if (r.bold) fg += 8;
  // Text the colour of its ground would be invisible: it is shown in the
  // colour opposite the ground instead.
  if (fg == bg) fg = bg ^ 7;
  out += "<span class=\"f";
  out += std::to_string(fg);
  if (bg != kDefaultBg || r.bg >= 0 || r.inverse) {
    out += " b";
    out += std::to_string(bg);
  }
  out += "\">";
}

// Applies the parameters of one SGR sequence ("" is a reset).
void apply_sgr(Rendition& r, std::string_view params) {
  int values[32];
  size_t count = 0;
  int value = 0;
  bool overlong = false;
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i == params.size() || params[i] == ';' || params[i] == ':') {
      if (count < std::size(values)) values[count++] = value;
      value = 0;
      overlong = false;
    } else if (params[i] >= '0' && params[i] <= '9') {
      if (!overlong) value = value * 10 + (params[i] - '0');
      if (value > 9999) overlong = true;
    } else {
      return;  // a private sequence (<, =, >, ?): no rendition of ours
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const int v = values[i];
    if (v == 0) {
      r = {};
    } else if (v == 1) {
      r.bold = true;
    } else if (v == 22) {
      r.bold = false;
    } else if (v == 7) {
      r.inverse = true;
    } else if (v == 27) {
      r.inverse = false;
    } else if (v >= 30 && v <= 37) {
      r.fg = v - 30;
    } else if (v == 39) {
      r.fg = -1;
    } else if (v >= 40 && v <= 47) {
      r.bg = v - 40;
    } else if (v == 49) {
      r.bg = -1;
    } else if (v == 38 || v == 48) {
      // Colours of 256 or millions (38;5;N, 38;2;R;G;B) are past what DOS
      // drew: their numbers are skipped, not read as codes.
      if (i + 1 < count) i += values[i + 1] == 5 ? 2 : values[i + 1] == 2 ? 4 : 1;
    }
  }
}

// The end of the escape sequence that starts at text[at] (an ESC): the
// index of its first byte past it, and whether it is SGR (then `params`
// are its parameter bytes). A sequence that breaks off (a byte that cannot
// belong to it) ends before that byte.
size_t escape_end(std::string_view text, size_t at, bool& sgr, std::string_view& params) {
  sgr = false;
  size_t i = at + 1;
  if (i == text.size()) return i;
  const auto b = static_cast<uint8_t>(text[i]);
  if (b == '[') {
    const size_t start = ++i;
    while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
    const size_t params_end = i;
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
    if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) {
      sgr = text[i] == 'm' && params_end == i;
      params = text.substr(start, params_end - start);
      return i + 1;
    }
    return i;
  }
  if (b == ']') {
    // An operating system command (a window title) runs to BEL or ESC \;
    // one that never ends stops at the first control byte, so that it
    // cannot swallow the text after it.
    for (++i; i < text.size(); ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      if (c == BEL) return i + 1;
      if (c == ESC) return i + 1 < text.size() && text[i + 1] == '\\' ? i + 2 : i;
      if (is_control(c)) return i;
    }
    return i;
  }
  return b >= 0x20 && b <= 0x7E ? i + 1 : i;
}

}  // namespace

void put_html_escaped(std::string& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view entity = entity_of(text[i]);
    if (entity.empty()) continue;
    out.append(text.data() + from, i - from);
    out += entity;
    from = i + 1;
  }
  out.append(text.data() + from, text.size() - from);
}

void put_html_field(std::string& out, std::string_view cp437, const Cp437& cp) {
  for (size_t i = 0; i < cp437.size();) {
    if (const size_t end = plain_end(cp437, i); end > i) {
      out.append(cp437.data() + i, end - i);
      i = end;
      continue;
    }
    const char c = cp437[i++];
    const auto b = static_cast<uint8_t>(c);
    if (is_control(b)) {
      put_hex_byte(out, b);
    } else if (b < 128) {
      put_escaped_char(out, c);
    } else {
      out += cp.of(b);
    }
  }
}

bool is_blank_field(std::string_view cp437) {
  for (char c : cp437) {
    if (!is_fold_blank(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void put_html_shown(std::string& out, std::string_view cp437, const Cp437& cp,
                    std::string_view blank) {
  if (is_blank_field(cp437)) {
    put_html_escaped(out, blank);
  } else {
    put_html_field(out, cp437, cp);
  }
}

std::string shown_utf8(std::string_view cp437, const Cp437& cp, std::string_view blank) {
  return is_blank_field(cp437) ? std::string(blank) : field_utf8(cp437, cp);
}

std::string field_utf8(std::string_view cp437, const Cp437& cp) {
  std::string s;
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (is_control(b)) {
      put_hex_byte(s, b);
    } else {
      s += cp.of(b);
    }
  }
  return s;
}

std::string body_utf8(std::string_view cp437, const Cp437& cp) {
  std::string s;
  s.reserve(cp437.size());
  for (size_t i = 0; i < cp437.size();) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    if (b == ESC) {
      bool sgr = false;
      std::string_view params;
      i = escape_end(cp437, i, sgr, params);
      continue;
    }
    if (b == LINE_BREAK_MARK) {
      s += '\n';
    } else if (is_control(b) && b != TAB) {
      s += ' ';
    } else {
      s += cp.of(b);
    }
    ++i;
  }
  return s;
}

void put_html_body(std::string& out, std::string_view text, const Cp437& cp) {
  Rendition now;    // what the codes have set
  Rendition shown;  // what the open span shows
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) == ESC) {
      bool sgr = false;
      std::string_view params;
      const size_t end = escape_end(text, i, sgr, params);
      if (sgr) apply_sgr(now, params);
      i = end;
      continue;
    }
    // A colour change takes effect at the next character shown, so codes
    // that follow each other open one span.
    if (!(now == shown)) {
      if (!shown.plain()) out += "</span>";
      if (!now.plain()) open_span(out, now);
      shown = now;
    }
    // A run of plain bytes, then the byte that ends it at once: no code
    // can come between them, so the colours shown stay right, and a text
    // of short lines goes round the loop once a line rather than twice.
    if (const size_t end = plain_end(text, i); end > i) {
      out.append(text.data() + i, end - i);
      i = end;
      if (i == text.size() || static_cast<uint8_t>(text[i]) == ESC) continue;
    }
    const auto b = static_cast<uint8_t>(text[i]);
    if (b == LINE_BREAK_MARK) {
      out += '\n';
    } else if (is_control(b) && b != TAB) {
      out += "<span class=\"ctl\">";
      put_hex_byte(out, b);
      out += "</span>";
    } else if (b < 128) {
      put_escaped_char(out, static_cast<char>(b));
    } else {
      out += cp.of(b);
    }
    ++i;
  }
  if (!shown.plain()) out += "</span>";
}

}  // namespace pkt
