// A packet's messages read ahead of the export, on a thread of their own:
// reading an old packet's message means converting it, and a new packet's
// means decoding its body, work as long as what the form does with the
// message; so is the message's hash (message_id.h), for a form that asks.
// Handed over in the order of the packet, with the
// problems found on the way, exactly as PacketMessages gives them.
//
// The reader fills a batch of messages while the export takes those of the
// other: handing over one message at a time would cost more in waking the
// threads than the reading saves. A batch ends at kBatchMessages messages
// or once its texts reach kBatchText bytes, and the reader starts a batch
// only while the other holds at most kAheadText bytes of text; so memory
// holds one of the largest messages the format allows and a few MiB
// besides, never two of the largest at once. Where no thread can start,
// the messages are read when asked for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "feed/packet_messages.h"

namespace pkt {

class MessagesAhead {
 public:
  // Whether the export takes a message; the ones it does not are read
  // past, their problems handed on with the next one it takes.
  using Taken = bool (*)(const void* ctx, const PacketMessage& m);

  // `hash`: whether each message taken gets its hash (fields.hash) here.
  MessagesAhead(Packet& p, Taken taken, const void* ctx, bool hash);
  ~MessagesAhead();
  MessagesAhead(const MessagesAhead&) = delete;
  MessagesAhead& operator=(const MessagesAhead&) = delete;

  // As PacketMessages::next, for the messages taken: `m` is valid until
  // the next call. Problems are reported to `report` in the order they
  // were found, before the message after them.
  Result next(const PacketMessage*& m, bool& got, const ProblemSink& report);

  static constexpr size_t kBatchMessages = 64;
  static constexpr size_t kBatchText = size_t{1} << 20;
  static constexpr size_t kAheadText = size_t{4} << 20;
  // The storage a message's text keeps for the next message read into its
  // place; a larger text's goes when the export is done with it, so that
  // the batches keep at most 2 * kBatchMessages * kKeptText between them.
  static constexpr size_t kKeptText = size_t{64} << 10;

 private:
  // A message read, or the end of the packet's messages (`got` false), or
  // a file that cannot be read; and the problems found before it.
  struct Read {
    PacketMessage m;
    std::vector<Problem> problems;
    Result result;
    bool got = false;
  };
  struct Batch {
    std::unique_ptr<Read[]> reads = std::make_unique<Read[]>(kBatchMessages);
    size_t count = 0;
    size_t text = 0;    // bytes of text in its messages
    bool full = false;  // filled, and not yet given back by the export
  };

  void read_into(Read& r, const ProblemSink& report);
  void read_ahead();
  void give_back(Batch& b);

  PacketMessages messages_;
  Taken taken_;
  const void* ctx_;
  bool hash_;
  Batch batches_[2];
  int taking_ = 0;    // the batch the export takes from
  size_t next_ = 0;   // its next message
  bool holding_ = false;  // it is filled, and the reader keeps off it
  bool ended_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool threaded_ = false;
  std::thread reader_;
};

}  // namespace pkt
