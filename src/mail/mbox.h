// Messages appended to an mbox in the mboxrd form, which can be read back
// exactly: each message is
//
//   From alice.archer@pktconv.invalid Mon Mar 14 09:26:52 1994
//   the message as mail_message.h writes it, with every line that begins
//   with ">*From " given one more ">"
//   an empty line
//
// The separator's date is the message's, or the time of the export (UTC)
// when it has no real date: when it reached the mbox. Written through `out`
// in pieces: nothing is held beyond one piece of output.
#pragma once

#include <string>

#include "platform/cp437.h"
#include "forms/output.h"
#include "feed/archive_message.h"
#include "feed/reply_tree.h"
#include "mail/mail_message.h"

namespace pkt {

struct MboxStyle {
  bool threads = true;  // as mail_message.h tells
  Escapes escapes = Escapes::kDrop;
  // The separator's date for a message with no real date (asctime_at).
  std::string undated;
};

// `id` is the message's Message-ID (message_id.h); `links` as
// mail_message.h tells.
void put_mbox_message(Output& out, const ArchiveMessage& m, std::string_view id,
                      const Cp437& cp, const MboxStyle& style,
                      const ReplyLinks* links = nullptr);

}  // namespace pkt
