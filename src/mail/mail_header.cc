#include "mail/mail_header.h"
#include "formats/bytes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pkt {

namespace {

constexpr size_t kLineMax = 77;          // characters of a header line, LF not counted
constexpr size_t kEncodedWordMax = 75;   // RFC 2047
constexpr std::string_view kWordStart = "=?utf-8?q?";
constexpr std::string_view kWordEnd = "?=";

bool is_alnum(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool is_printable_ascii(uint8_t b) { return b >= 32 && b < 127; }

// Control bytes but the tab as \xHH, as the body text writes them: a raw
// one, even inside an encoded word, would reach a reader as a line end or a
// NUL in a header, where it can forge a field or stop a parser.
std::string without_controls(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if ((b < 32 && b != '\t') || b == 127) {
      out += "\\x";
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Letters of code page 437 from 0x80 on, as the ASCII letters they are
// written with; empty for the other characters.
std::string_view base_letters(uint8_t b) {
  static const char* const kFrom80[] = {
      "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",
      "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "", "", "", "", "",
      "a", "i", "o", "u", "n", "N"};
  if (b >= 0x80 && b < 0x80 + std::size(kFrom80)) return kFrom80[b - 0x80];
  if (b == 0xE1) return "ss";
  return {};
}

// A text a reader gets back exactly when it is written as it stands: ASCII
// that prints, no blank at either end or beside another (folding and
// unfolding would lose it), nothing that looks like an encoded word.
bool is_plain(std::string_view text) {
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return is_printable_ascii(static_cast<uint8_t>(c)); })) {
    return false;
  }
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
  return text.find("  ") == std::string_view::npos && text.find("=?") == std::string_view::npos;
}

// The characters an encoded word in a phrase may hold as they are
// (RFC 2047 5(3)); they do in any other field too.
bool is_q_literal(uint8_t b) {
  return is_alnum(b) || b == '!' || b == '*' || b == '+' || b == '-' || b == '/';
}

// The text's UTF-8 form as encoded words of at most `max` characters each.
std::vector<std::string> encoded_words(std::string_view text, const Cp437& cp, size_t max) {
  const size_t room = max - kWordStart.size() - kWordEnd.size();
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    std::string q;
    for (char u : cp.of(static_cast<uint8_t>(c))) {
      const auto b = static_cast<uint8_t>(u);
      if (b == ' ') {
        q += '_';
      } else if (is_q_literal(b)) {
        q += u;
      } else {
        q += '=';
        q += kHexDigits[b >> 4];
        q += kHexDigits[b & 15];
      }
    }
    if (!word.empty() && word.size() + q.size() > room) {
      words.push_back(std::string(kWordStart) + word + std::string(kWordEnd));
      word.clear();
    }
    word += q;
  }
  if (!word.empty()) words.push_back(std::string(kWordStart) + word + std::string(kWordEnd));
  return words;
}

// Words encoded so that the first fits on the line beside the field name.
std::vector<std::string> encoded_words_for(std::string_view name, std::string_view text,
                                           const Cp437& cp) {
  return encoded_words(text, cp, std::min(kEncodedWordMax, kLineMax - name.size() - 2));
}

std::vector<std::string> split_at_blanks(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    words.emplace_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return words;
}

// "Name:" and the words one blank apart, a line end before the blank
// wherever the next word would pass the line's end.
void put_folded(Output& out, std::string_view name, const std::vector<std::string>& words) {
  out.put(name);
  out.put(':');
  size_t line = name.size() + 1;
  for (const std::string& w : words) {
    if (line + 1 + w.size() > kLineMax && line > name.size() + 1) {
      out.put('\n');
      line = 0;
    }
    out.put(' ');
    out.put(w);
    line += 1 + w.size();
  }
  out.put('\n');
}

// RFC 5322 atext.
bool is_atext(uint8_t b) {
  return is_alnum(b) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(b)) !=
                            std::string_view::npos;
}

}  // namespace

std::string local_part(std::string_view name) {
  std::string local;
  bool gap = false;  // a run of other characters, written as one "."
  for (char c : name) {
    const auto b = static_cast<uint8_t>(c);
    std::string_view letters = base_letters(b);
    const char own[1] = {c};
    if (is_alnum(b) || b == '_' || b == '-') letters = std::string_view(own, 1);
    if (letters.empty()) {
      gap = true;
      continue;
    }
    if (gap && !local.empty()) local += '.';
    gap = false;
    for (char l : letters) local += static_cast<char>(l >= 'A' && l <= 'Z' ? l - 'A' + 'a' : l);
  }
  return local.empty() ? "unknown" : local;
}

std::string synthetic_address(std::string_view name) {
  return local_part(name) + "@" + std::string(kMailDomain);
}

void put_plain_header(Output& out, std::string_view name, std::string_view value) {
  out.put(name);
  out.put(": ");
  out.put(value);
  out.put('\n');
}

// Whether "Name: words" fits on one line, `words` being what follows the
// blank after the colon: then folding has nothing to do, and a plain text
// is written as it stands.
bool fits_one_line(std::string_view name, size_t words) {
  return name.size() + 2 + words <= kLineMax;
}

void put_text_header(Output& out, std::string_view name, std::string_view stored,
                     const Cp437& cp) {
  // Most texts are plain and short: they go on as they are, no words made.
  // A plain text has no control byte, so without_controls keeps it as it is.
  if (is_plain(stored) && fits_one_line(name, stored.size())) {
    out.put(name);
    out.put(stored.empty() ? ":" : ": ");
    out.put(stored);
    out.put('\n');
    return;
  }
  const std::string text = without_controls(stored);
  put_folded(out, name, is_plain(text) ? split_at_blanks(text) : encoded_words_for(name, text, cp));
}

void put_named_header(Output& out, std::string_view name, std::string_view stored,
                      std::string_view angle, const Cp437& cp) {
  const auto is_atom_char = [](char c) { return c == ' ' || is_atext(static_cast<uint8_t>(c)); };
  // A plain display name of atoms and its address on one line go on as
  // they are; so does an address alone.
  if (is_plain(stored) && std::all_of(stored.begin(), stored.end(), is_atom_char) &&
      fits_one_line(name, stored.size() + (stored.empty() ? 0 : 1) + angle.size() + 2)) {
    out.put(name);
    out.put(": ");
    out.put(stored);
    if (!stored.empty()) out.put(' ');
    out.put('<');
    out.put(angle);
    out.put(">\n");
    return;
  }
  const std::string display = without_controls(stored);
  std::vector<std::string> words;
  if (!is_plain(display)) {
    words = encoded_words_for(name, display, cp);
  } else if (std::all_of(display.begin(), display.end(), is_atom_char)) {
    words = split_at_blanks(display);
  } else {
    std::string quoted = "\"";
    for (char c : display) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    words.push_back(quoted + "\"");
  }
  std::string address = "<";
  address += angle;
  address += '>';
  words.push_back(std::move(address));
  put_folded(out, name, words);
}

}  // namespace pkt
