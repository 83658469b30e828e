// Where pktdump export puts messages: an mbox, a Maildir, an SQLite
// database or a website. The export hands each form the packets in turn and every
// message of a packet that can be read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feed/packet_messages.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

class ArchiveForm {
 public:
  virtual ~ArchiveForm() = default;

  virtual Result begin_packet(const Packet&) { return {}; }
  // Whether each message's hash (message_id.h) is worked out on the thread
  // that reads the messages (messages_ahead.h): for every form that does
  // more with a message than reading it takes. An mbox takes less, and
  // works it out itself.
  virtual bool hashes_ahead() const { return true; }
  // Whether the form writes as fast as several packets can be read: it
  // then has them read side by side (packets_ahead.h), at the cost of the
  // memory of those read ahead. The others have one packet read at a time.
  virtual bool reads_side_by_side() const { return false; }
  virtual Result add(const PacketMessage& m) = 0;
  // The packet's messages are all added; not called when the export stops
  // within the packet.
  virtual Result end_packet() { return {}; }
  // Every packet is added: what the form does once at the end.
  virtual Result finish() { return {}; }

  // The messages given to add() so far: those the form took, and those it
  // held already and left as they were.
  struct Counts {
    int64_t added = 0;
    int64_t already_there = 0;
  };
  virtual Counts counts() const = 0;
};

}  // namespace pkt
