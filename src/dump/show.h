// pktdump show: the whole of each message asked for, or of every message.
//
//   message N
//   NAME: VALUE          every field of the pointer record, in record order
//   text:
//   ...                  the text, a line-break mark ending each line
//   end of message N
//
// with an empty line between messages. Values are written as
// record_fields.h tells, the text as text_out.h tells: the body decoded
// (tag codes expanded) for a new packet, the line records joined for an old
// one. A text that does not end in a line-break mark still gets a line end
// before "end of message". A problem that keeps the text from being shown
// whole (see problem.h) stands on its own line before "end of message"; a
// number past the last message gets a "no-such-message" problem, and so
// does a range that runs past it, once, for its first missing number.
//
// With JSON, one object per message: "message", every field as record_fields.h
// writes it, "text" (marks kept as U+0001), and "problems" when there are any.
#pragma once

#include <cstdint>
#include <span>

#include "dump/message_filter.h"
#include "dump/message_ranges.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// The messages of `ranges`, in the order given; none means every message.
// Of those, only the ones the filter takes are shown; a number past the
// last message is reported whatever the filter.
// Without a table (`cp` null) the texts are written as the bytes they are;
// JSON needs the table.
Result show_messages(Packet& p, std::span<const MessageRange> ranges, const Cp437* cp,
                     bool json, Output& out, const MessageFilter& filter = {});

}  // namespace pkt
