/*
 * Splits the bytes fed into lines at LF, carrying a line cut by a piece's end in line_ until its
 * LF arrives, and hands each line's first kLineKept bytes to take_line. take_line tracks where
 * each header starts and stops and gathers a Message-ID field, folded lines included, into id_.
 * end_field inserts that id's digest once the field ends. end() must follow the last feed, so that
 * an unended last line and an open field still count.
 */
#include "mail/mbox_ids.h"

namespace pkt {

namespace {

// ASCII only: bytes outside A-Z, those above 127 included, stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of a "Message-ID:" field line, blanks before the colon
// allowed; false for any other line.
bool id_field(std::string_view line, std::string_view& value) {
  constexpr std::string_view kName = "message-id";
  if (line.size() < kName.size()) return false;
  for (size_t i = 0; i < kName.size(); ++i) {
    if (lower(line[i]) != kName[i]) return false;
  }
  size_t i = kName.size();
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // A longer name such as "Message-IDs:" fails here, as the byte after the name is not a colon.
  if (i == line.size() || line[i] != ':') return false;
  value = line.substr(i + 1);
  return true;
}

}  // namespace

void MboxIds::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (end == std::string_view::npos) {
      // A line cut by the end of the piece: its start is kept.
      if (line_.size() < kLineKept) line_.append(part.substr(0, kLineKept - line_.size()));
      line_held_ = true;
      return;
    }
    if (line_held_) {
      if (line_.size() < kLineKept) line_.append(part.substr(0, kLineKept - line_.size()));
      take_line(line_);
      line_.clear();
      line_held_ = false;
    } else {
      take_line(part.substr(0, kLineKept));
    }
    bytes.remove_prefix(end + 1);
  }
}

void MboxIds::end() {
  if (line_held_) take_line(line_);
  line_.clear();
  line_held_ = false;
  end_field();
}

void MboxIds::take_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const bool blank = line.empty();
  if (in_header_) {
    // A folded line continues the field; any other line, a blank one too, ends it first.
    if (!blank && (line.front() == ' ' || line.front() == '\t')) {
      if (in_id_ && id_.size() < kLineKept) id_.append(line.substr(0, kLineKept - id_.size()));
    } else {
      end_field();
      std::string_view value;
      if (blank) {
        in_header_ = false;
      } else if (id_field(line, value)) {
        in_id_ = true;
        id_ = value;
      }
    }
  } else if (after_blank_ && line.starts_with("From ")) {
    in_header_ = true;
  }
  after_blank_ = blank;
}

void MboxIds::end_field() {
  if (!in_id_) return;
  in_id_ = false;
  // An id field holding only blanks adds nothing.
  if (id_.find_first_not_of(" \t") != std::string::npos) ids_.insert(message_id_digest(id_));
  id_.clear();
}

}  // namespace pkt
