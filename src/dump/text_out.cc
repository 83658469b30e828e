/*
 * Writes code page 437 texts in two human-readable shapes (quoted, body text) and as JSON string
 * characters. The shapes share a few byte helpers: is_control decides what gets escaped,
 * put_escaped_byte writes \xHH, put_char passes a byte through the table or raw, and
 * put_json_escape applies JSON's escapes. No state is kept between calls, so put_body_text can
 * take a text in any number of pieces.
 */
#include "dump/text_out.h"

#include <array>

#include "formats/bytes.h"

namespace pkt {

namespace {

constexpr uint8_t TAB = 9;
constexpr uint8_t DEL = 127;

bool is_control(uint8_t b) { return b < 32 || b == DEL; }

// Printable ASCII and the tab: the same bytes in code page 437 and in UTF-8.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  // Covers bytes 32 to 126 plus the tab, so 'A' (65) is plain, while 127 and anything above 127
  // are not.
  for (int b = 32; b < DEL; ++b) plain[b] = true;
  plain[TAB] = true;
  return plain;
}();

void put_escaped_byte(Output& out, uint8_t b) {
  // For example, b = 27 gives the digits for 1 and 11 after "\x".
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
    size_t plain = i;
    while (plain < text.size() && kPlain[text[plain]]) ++plain;
    // A run of plain bytes goes out in one put rather than byte by byte.
    if (plain > i) {
      out.put(std::string_view(reinterpret_cast<const char*>(text.data() + i), plain - i));
      i = plain;
      // Stops here so text[i] is never read past the end.
      if (i == text.size()) break;
    }
    const uint8_t b = text[i];
    // Checked before the control test, since the mark is itself a control byte.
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
  for (char c : text) {
    if (!put_json_escape(out, static_cast<uint8_t>(c))) out.put(c);
  }
  out.put('"');
}

}  // namespace pkt
