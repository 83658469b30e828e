// make_sample TEXT BASE: writes the old packet BASE.PTO and BASE.DTO from the
// readable description in TEXT (see sample.txt for its form).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "formats/old_packet.h"

namespace {

// "\xHH" escapes to bytes.
std::string unescape(const std::string& s) {
  // Each "\xHH" becomes the byte of its two hex digits, and the four characters are skipped, so
  // "a\x41b" gives "aAb"; every other character is copied as it stands.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "\\x") == 0 && i + 3 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Message {
  pkt::OLDPOINTER rec;
  std::vector<std::string> lines;
};

// A header name outside this list throws runtime_error, which nothing here catches, so the run
// ends there.
void set_header(pkt::OLDPOINTER& rec, const std::string& name, const std::string& value) {
  if (name == "from") rec.INFO[0].assign(value);
  else if (name == "to") rec.INFO[1].assign(value);
  else if (name == "subject") rec.SUBJECT.assign(value);
  else if (name == "date") rec.DATE.assign(value);
  else if (name == "conference") rec.CONFERENCE.assign(value);
  else if (name == "status") rec.STATUS = static_cast<uint8_t>(std::stoi(value));
  else if (name == "nodes") {
    // "nodes" holds three fields split at the first two '|', so "x|y|z" fills NODE[0..2] with "x",
    // "y" and "z".
    size_t a = value.find('|'), b = value.find('|', a + 1);
    rec.NODE[0].assign(value.substr(0, a));
    rec.NODE[1].assign(value.substr(a + 1, b - a - 1));
    rec.NODE[2].assign(value.substr(b + 1));
  } else {
    throw std::runtime_error("unknown header " + name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample TEXT BASE\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_sample: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::vector<Message> messages;
  bool in_text = false;
  // Lines before the first "@message" are skipped; after it come headers as "name: value", with
  // blanks and '#' lines ignored, up to "--", and every later line is text until the next
  // "@message".
  for (std::string line; std::getline(in, line);) {
    if (line == "@message") {
      messages.emplace_back();
      in_text = false;
    } else if (messages.empty() || (!in_text && (line.empty() || line[0] == '#'))) {
      continue;
    } else if (!in_text && line == "--") {
      in_text = true;
    } else if (!in_text) {
      size_t colon = line.find(": ");
      set_header(messages.back().rec, line.substr(0, colon), unescape(line.substr(colon + 2)));
    } else {
      // Blank lines between messages belong to no message.
      bool split = !line.empty() && line.back() == '\\';
      if (split) line.pop_back();
      messages.back().lines.push_back(unescape(line) + (split ? "" : "\x01"));
    }
  }

  std::string pto, dto;
  uint16_t next = 0;
  for (Message& m : messages) {
    // The blank line that separates messages in the text is not a line.
    while (!m.lines.empty() && m.lines.back() == "\x01") m.lines.pop_back();
    // WHERE is the first data record of the message in the .DTO, so messages of 3 and 5 lines get
    // WHERE 0 and 3.
    m.rec.WHERE = next;
    m.rec.RECORDS = static_cast<uint16_t>(m.lines.size());
    next = static_cast<uint16_t>(next + m.lines.size());
    uint8_t raw[pkt::OLDPOINTER_SIZE] = {};
    pkt::encode_old_pointer(m.rec, raw);
    pto.append(reinterpret_cast<char*>(raw), sizeof raw);
    for (const std::string& text : m.lines) {
      pkt::DATARECORD rec;
      rec.DATA.assign(text);
      uint8_t line[pkt::DATARECORD_SIZE] = {};
      pkt::encode_data_record(rec, line);
      dto.append(reinterpret_cast<char*>(line), sizeof line);
    }
  }
  // The .PTO is written first, so a failure on the .DTO leaves the .PTO behind and returns 1.
  for (auto [ext, bytes] : {std::pair{".PTO", &pto}, std::pair{".DTO", &dto}}) {
    std::ofstream out(std::string(argv[2]) + ext, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) {
      std::cerr << "make_sample: cannot write " << argv[2] << ext << "\n";
      return 1;
    }
  }
  return 0;
}
