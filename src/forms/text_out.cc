#include "forms/text_out.h"

#include <array>
#include <bit>

#include "formats/bytes.h"

namespace pkt {

namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t DEL = 127;

bool is_control(uint8_t b) { return b < 32 || b == DEL; }

// Printable ASCII and the tab: the same bytes in code page 437 and in UTF-8.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int b = 32; b < DEL; ++b) plain[b] = true;
  plain[TAB] = true;
  return plain;
}();

// Where the stretch of plain bytes from `i` on ends, found eight bytes at a
// time (the text of a message is mostly such bytes); a tab inside it is
// plain too.
size_t plain_end(std::span<const uint8_t> text, size_t i) {
  while (i + 8 <= text.size()) {
    const uint64_t marked = not_printable(get_u64(text.data() + i));
    if (marked == 0) {
      i += 8;
      continue;
    }
    i += static_cast<size_t>(std::countr_zero(marked)) / 8;
    if (text[i] != TAB) return i;
    ++i;
  }
  while (i < text.size() && kPlain[text[i]]) ++i;
  return i;
}

void put_escaped_byte(Output& out, uint8_t b) {
  const char text[4] = {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 15]};
  out.put(std::string_view(text, 4));
}

void put_char(Output& out, uint8_t b, const Cp437* cp) {
  if (cp) {
    out.put(cp->of(b));
  } else {
    out.put(static_cast<char>(b));
  }
}

// JSON escapes of the bytes that need one, whatever their source.
bool put_json_escape(Output& out, uint8_t b) {
  switch (b) {
    case '"': out.put("\\\""); return true;
    case '\\': out.put("\\\\"); return true;
    case '\n': out.put("\\n"); return true;
    case '\t': out.put("\\t"); return true;
    case '\r': out.put("\\r"); return true;
  }
  if (!is_control(b)) return false;
  const char text[6] = {'\\', 'u', '0', '0', kHexDigits[b >> 4], kHexDigits[b & 15]};
  out.put(std::string_view(text, 6));
  return true;
}

// The length of the well-formed UTF-8 character at the start of `s`, or 0
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF).
size_t utf8_length(std::string_view s) {
  const auto at = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b = at(0);
  if (b < 0x80) return 1;
  size_t n;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return n;
}

enum class Foreign : uint8_t { kQuoted, kUnquoted, kJson };

// A text from outside the packet, in one of its three forms (see text_out.h).
void put_foreign(Output& out, std::string_view text, Foreign form) {
  const auto escape = [&](uint8_t b) {
    if (form == Foreign::kJson) out.put('\\');
    put_escaped_byte(out, b);
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const size_t n = utf8_length(text.substr(i));
    if (n == 1) {
      if (form == Foreign::kJson) {
        if (!put_json_escape(out, b)) out.put(static_cast<char>(b));
      } else if (form == Foreign::kQuoted && (b == '"' || b == '\\')) {
        out.put('\\');
        out.put(static_cast<char>(b));
      } else if (is_control(b)) {
        put_escaped_byte(out, b);
      } else {
        out.put(static_cast<char>(b));
      }
    } else if (n == 0) {
      escape(b);
    } else if (n == 2 && b == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      // A C1 control: JSON has a character escape for it.
      const auto c1 = static_cast<uint8_t>(text[i + 1]);
      if (form == Foreign::kJson) {
        const char u[6] = {'\\', 'u', '0', '0', kHexDigits[c1 >> 4], kHexDigits[c1 & 15]};
        out.put(std::string_view(u, 6));
      } else {
        escape(b);
        escape(c1);
      }
    } else {
      out.put(text.substr(i, n));
    }
    i += n == 0 ? 1 : n;
  }
}

}  // namespace

void put_quoted(Output& out, std::span<const uint8_t> text, const Cp437* cp) {
  out.put('"');
  for (uint8_t b : text) {
    if (b == '"' || b == '\\') {
      out.put('\\');
      out.put(static_cast<char>(b));
    } else if (is_control(b)) {
      put_escaped_byte(out, b);
    } else {
      put_char(out, b, cp);
    }
  }
  out.put('"');
}

void put_body_text(Output& out, std::span<const uint8_t> text, const Cp437* cp) {
  for (size_t i = 0; i < text.size(); ++i) {
    // A stretch of plain bytes is shown as it is stored: it goes on whole.
    const size_t plain = plain_end(text, i);
    if (plain > i) {
      out.put(std::string_view(reinterpret_cast<const char*>(text.data() + i), plain - i));
      i = plain;
      if (i == text.size()) break;
    }
    const uint8_t b = text[i];
    if (b == LINE_BREAK_MARK) {
      out.put('\n');
    } else if (cp && is_control(b) && b != TAB) {
      put_escaped_byte(out, b);
    } else {
      put_char(out, b, cp);
    }
  }
}

void put_json_chars(Output& out, std::span<const uint8_t> text, const Cp437& cp) {
  for (uint8_t b : text) {
    if (!put_json_escape(out, b)) out.put(cp.of(b));
  }
}

void put_json_plain(Output& out, std::string_view text) {
  out.put('"');
  put_foreign(out, text, Foreign::kJson);
  out.put('"');
}

void put_quoted_utf8(Output& out, std::string_view text) {
  out.put('"');
  put_foreign(out, text, Foreign::kQuoted);
  out.put('"');
}

void put_utf8_text(Output& out, std::string_view text) {
  put_foreign(out, text, Foreign::kUnquoted);
}

}  // namespace pkt
