// One message as the archive export sees it: a plain view of its fields and
// decoded text, whichever kind of packet it was read from. The reader fills
// it; every export form (mbox, Maildir, SQLite) takes it as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pkt {

struct ArchiveMessage {
  // Texts as stored: bytes of code page 437.
  std::string_view from;        // INFO[1]
  std::string_view to;          // INFO[2]
  std::string_view subject;     // SUBJECT
  std::string_view conference;  // CONFERENCE
  std::string_view node[3];     // NODE[1] to NODE[3]
  // The packed DOS date and time; for an old packet, its date text packed
  // as the converter packs it.
  int32_t date = 0;
  // The date as stored, kept where it is no real date: the packed value in
  // hexadecimal ("0x37F7F000") or the old date text.
  std::string_view stored_date;
  uint8_t status = 0;
  uint32_t key = 0;
  // The decoded text, code page 437, line-break mark = byte 1.
  std::string_view text;
  // message_hash() of the above, where the reader has worked it out
  // already; empty where it has not.
  std::string_view hash;
};

}  // namespace pkt
