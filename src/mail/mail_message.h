// One message in the form of RFC 5322, as mbox and Maildir hold it:
//
//   Date: Mon, 14 Mar 1994 09:26:52 -0000     or X-Packet-Date: as stored
//   From: Alice Archer <alice.archer@pktconv.invalid>         INFO[1]
//   To: All <all@pktconv.invalid>                              INFO[2]
//   Subject: ...                                               SUBJECT
//   Message-ID: <HASH@pktconv.invalid>                         see message_id.h
//   In-Reply-To: <PARENT@pktconv.invalid>                      a reply (below)
//   References: <CONV.conversation@pktconv.invalid>            see conversation.h,
//    <FIRST@pktconv.invalid> ... <PARENT@pktconv.invalid>      and reply_tree.h
//   X-Conference: GENERAL                                      CONFERENCE, and
//   List-Id: GENERAL <general.conference.pktconv.invalid>      (when not empty)
//   X-Packet-Node-1: ... (to 3)                                NODE[i], when not empty
//   X-Packet-Status: PRIVATE,ROUTED                            STATUS, as pktdump names it
//   Sensitivity: Private                                       with PRIVATE
//   X-Packet-Key: 0x1B9FBF7D                                   the message key
//   MIME-Version: 1.0
//   Content-Type: text/plain; charset=utf-8
//   Content-Transfer-Encoding: 8bit
//
//   the text, as pktdump show writes it: UTF-8, a line end (LF) for each
//   line-break mark, control bytes but the tab as \xHH, ending in a line end;
//   a terminal's escape sequences (colours) left out, unless kept
//   (terminal_escapes.h)
//
// Header texts are written as mail_header.h tells.
//
// References: names the message's conversation, so that mail readers thread
// every message of it together; a reply (a subject with a reply prefix, or
// THRDELEM set without THRDSTRT) also names it in In-Reply-To:. Where the
// export found the message's place in its conversation's reply tree
// (`links`, reply_tree.h), In-Reply-To: names its parent instead (a first
// message none, unless it is a reply: then still the conversation), and
// References: the conversation and the chain of ancestors down to the
// parent. Without threads neither is written.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cp437.h"
#include "forms/output.h"
#include "feed/archive_message.h"
#include "feed/reply_tree.h"

namespace pkt {

// What becomes of a terminal's escape sequences in the text.
enum class Escapes : uint8_t {
  kDrop,  // left out, the words staying: mail readers show no colours
  kKeep,  // written as every control byte is, ESC as \x1B
};

// `id` is the message's Message-ID (message_id.h), made once by the caller
// from the text as stored, escapes and all.
void put_mail_message(Output& out, const ArchiveMessage& m, std::string_view id,
                      const Cp437& cp, bool threads = true, Escapes escapes = Escapes::kDrop,
                      const ReplyLinks* links = nullptr);

// The text that put_mail_message writes: `m.text`, or without its escape
// sequences a view of `room`.
std::string_view mail_text(std::string_view text, Escapes escapes, std::string& room);

// The header fields alone, and the empty line that ends them: what
// put_mail_message writes before the text.
void put_mail_header(Output& out, const ArchiveMessage& m, std::string_view id,
                     const Cp437& cp, bool threads = true, const ReplyLinks* links = nullptr);

// Whether the text needs a line end after it: it does when it does not
// end in a line-break mark, an empty text excepted.
bool needs_final_line_end(std::string_view text);

// Whether the message answers another: its subject has a reply prefix, or
// its status says it continues a thread it does not start.
bool is_reply(const ArchiveMessage& m);

}  // namespace pkt
