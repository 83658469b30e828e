// The Message-IDs of the messages an mbox holds, read in one pass over its
// bytes, fed in pieces of any size: ours, and those of messages another
// program wrote.
//
// A message begins at a line "From " that begins the file or follows an
// empty line; its header fields run to the next empty line. A field named
// Message-ID (in any letter case), with its folded lines, gives the id.
// A "From " line in a text whose writer did not quote it starts no message
// unless an empty line stands before it; where one does and an id field
// follows, that id is taken too. A message without an id is simply not
// known: an export may add a copy of it, never lose one. Lines end in LF,
// or CR LF. Of each line only its first kLineKept bytes are looked at,
// the most an id field may hold, so memory stays bounded whatever the
// file holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mail/message_id_set.h"

namespace pkt {

class MboxIds {
 public:
  explicit MboxIds(MessageIdSet& ids) : ids_(ids) {}

  void feed(std::string_view bytes);
  // The file has ended: a last line without a line end counts too.
  void end();

  static constexpr size_t kLineKept = 998;  // RFC 5322's longest line

 private:
  void take_line(std::string_view line);
  void end_field();

  MessageIdSet& ids_;
  std::string line_;          // the start of a line cut by the end of a piece
  bool line_held_ = false;    // line_ holds bytes of a line not yet ended
  bool after_blank_ = true;   // the line before was empty, or the file starts
  bool in_header_ = false;
  bool in_id_ = false;        // the field under way is Message-ID
  std::string id_;
};

}  // namespace pkt
