// pktdump show: the whole of each message asked for, or of every message:
// every field of its pointer record (field_values.h) and its text, a new
// packet's body decoded, an old packet's line records joined. A problem
// that keeps a text from being shown whole, and a number past the last
// message, are reported in the output as check reports problems. The form
// of it, in text and JSON, is described in pktdump(1), OUTPUT.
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
