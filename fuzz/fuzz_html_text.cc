// Arbitrary bytes as the code page 437 texts of a message, written as the
// website writes them. Checked on every input, for the text and the
// header field alike:
//
// - No markup comes from the message: every "<" of the output begins one
//   of the writer's own tags (a colour span, a control byte's span, the
//   end of a span), every ">" ends one, and every "&" begins one of the
//   five entities.
// - The spans nest: none is closed that was not opened, all are closed at
//   the end, and a control byte's span holds nothing but its \xHH.
// - The output is well-formed UTF-8 without control bytes but the line end
//   and the tab: ANSI codes and code page 437 bytes in any order.
// - A header field has no markup at all and stays on one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/cp437.h"
#include "site/html_text.h"

namespace {

using namespace pkt;
using fuzz::require;

Cp437 cp;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of a colour span's opening tag at the start of `s`
// (<span class="fN"> or <span class="fN bM">, N up to 15, M up to 7), or 0.
size_t colour_tag(std::string_view s) {
  constexpr std::string_view kOpen = "<span class=\"f";
  if (!s.starts_with(kOpen)) return 0;
  size_t i = kOpen.size();
  const size_t digits = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i == digits || i - digits > 2 || std::stoi(std::string(s.substr(digits, i - digits))) > 15) {
    return 0;
  }
  if (s.substr(i).starts_with(" b")) {
    i += 2;
    if (i >= s.size() || s[i] < '0' || s[i] > '7') return 0;
    ++i;
  }
  return s.substr(i).starts_with("\">") ? i + 2 : 0;
}

// The length of the UTF-8 character at the start of `s`, or 0 when it is
// not well formed.
size_t utf8_length(std::string_view s) {
  const auto b = static_cast<uint8_t>(s[0]);
  const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

void check_html(std::string_view html, bool field) {
  constexpr std::string_view kControl = "<span class=\"ctl\">";
  constexpr std::string_view kClose = "</span>";
  constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  int open = 0;
  for (size_t i = 0; i < html.size();) {
    const std::string_view rest = html.substr(i);
    if (rest[0] == '<') {
      require(!field, "a header field has no markup");
      if (rest.starts_with(kClose)) {
        require(open > 0, "no span is closed that was not opened");
        --open;
        i += kClose.size();
      } else if (rest.starts_with(kControl)) {
        // \xHH and the span's end, nothing else.
        const std::string_view inner = rest.substr(kControl.size());
        require(inner.size() >= 4 + kClose.size() && inner.starts_with("\\x") &&
                    inner.substr(4).starts_with(kClose),
                "a control byte's span holds its \\xHH alone");
        i += kControl.size() + 4 + kClose.size();
      } else {
        const size_t tag = colour_tag(rest);
        require(tag > 0, "every < begins a tag of the writer's own");
        ++open;
        i += tag;
      }
      continue;
    }
    require(rest[0] != '>', "every > ends a tag");
    if (rest[0] == '&') {
      bool known = false;
      for (std::string_view e : kEntities) known = known || rest.starts_with(e);
      require(known, "every & begins an entity");
    }
    const auto b = static_cast<uint8_t>(rest[0]);
    require(b >= 32 || b == '\t' || (b == '\n' && !field), "no control byte is written");
    require(b != 127, "no control byte is written");
    const size_t n = utf8_length(rest);
    require(n > 0, "the output is well-formed UTF-8");
    i += n;
  }
  require(open == 0, "every span opened is closed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  require(!load_cp437(cp), "code page 437 can be loaded");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string html;
  put_html_body(html, text, cp);
  check_html(html, false);
  html.clear();
  put_html_field(html, text, cp);
  check_html(html, true);
  return 0;
}
