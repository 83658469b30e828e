// The messages of a packet as the archive export takes them, one at a time
// and in order, whichever kind the packet is.
//
// A message of an old packet is given as its conversion into a new packet
// would hold it: the new record's texts, packed date, status (ROUTED added
// where there is a second node) and key, and the text its body decodes to.
// The message is converted as the converter converts it
// (convert/old_message.h) and its body decoded again, the exact way to the converted text: character 255 is a blank
// outside a run, and blanks before a line-break mark are dropped. So an old
// message and its conversion export as the same message, with the same
// Message-ID, and a second export from either adds nothing.
//
// A message that cannot be read whole (a body out of the file or that does
// not decode, lines past the end of the line file) is reported as check
// reports it and skipped; so is a trailing fragment of the pointer file,
// and a new pointer record of zero bytes only, which is no message at all.
// Memory stays that of the largest message, however many there are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "condense/body_buffer.h"
#include "feed/archive_message.h"
#include "formats/new_pointer.h"
#include "read/packet_files.h"
#include "read/problem.h"
#include "read/result.h"

namespace pkt {

// One message read, and the storage its ArchiveMessage views.
struct PacketMessage {
  int64_t number = 0;  // from 1
  // Bytes of body (a new packet) or line records (an old one), as list
  // shows it.
  int64_t size = 0;
  ArchiveMessage fields;

  POLDPTRRCD rec;
  std::string stored_date;
  std::string text;
  std::string hash;  // what fields.hash views, once it is worked out
};

class PacketMessages {
 public:
  explicit PacketMessages(Packet& p);

  // The next message that can be read, into `m`; `got` is false after the
  // last. Reports to `report` what it skips. Returns kProblems once it has
  // reported any, and cannot run when a file cannot be read.
  Result next(PacketMessage& m, bool& got, const ProblemSink& report);

 private:
  Result read_new(PacketMessage& m, std::span<const uint8_t> record, bool& read,
                  const ProblemSink& report);
  Result read_old(PacketMessage& m, std::span<const uint8_t> record, bool& read,
                  const ProblemSink& report);

  Packet& p_;
  int64_t next_ = 1;
  bool fragment_told_ = false;
  Verdict verdict_ = Verdict::kAllWell;
  // The condenser's buffer (12 KiB, kept off the stack) and the body it
  // makes of an old message.
  std::unique_ptr<BodyBuffer> body_;
  std::string condensed_;
};

}  // namespace pkt
