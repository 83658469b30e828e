// Messages appended to an mbox in the mboxrd form, which can be read back
// exactly: each message is
//
//   From alice.archer@pktconv.invalid Mon Mar 14 09:26:52 1994
//   the message as mail_message.h writes it, with every line that begins
//   with ">*From " given one more ">"
//   an empty line
//
// The separator's date is the message's, or kNoDateAsctime when it has no
// real date. Written through `out` in pieces: nothing is held beyond one
// piece of output.
#pragma once

#include "platform/cp437.h"
#include "forms/output.h"
#include "feed/archive_message.h"
#include "feed/reply_tree.h"

namespace pkt {

// `threads` and `links` as mail_message.h tells.
void put_mbox_message(Output& out, const ArchiveMessage& m, const Cp437& cp, bool threads = true,
                      const ReplyLinks* links = nullptr);

}  // namespace pkt
