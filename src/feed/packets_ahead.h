// The messages of an export's packets, read several packets side by side:
// reading a packet's messages (an old packet's converted, a new packet's
// bodies decoded, and each message's hash for a form that asks) takes as
// long as writing them, so one thread reading one packet after another
// would hold the export back. Each packet is read on a thread of its own,
// up to `threads` at once, and its messages and problems are handed over
// exactly as MessagesAhead hands over one packet's: in the order of the
// packets and of their messages.
//
// Memory: packets are read at most `threads` ahead of the one handed
// over, and each holds at most kAheadText bytes of text read and not yet
// handed over (a reader that has read that much waits), in pieces of at
// most kPieceMessages messages or kPieceText bytes of text; with the
// largest message the format allows once in each packet at most.
// Where no thread can start, each packet is read as MessagesAhead reads it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "feed/kept_hashes.h"
#include "feed/messages_ahead.h"
#include "feed/packet_messages.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

class PacketsAhead {
 public:
  // `hash`: whether each message taken gets its hash (fields.hash) here.
  // A hash found in `kept` is taken as it is, for any form.
  PacketsAhead(std::span<const std::string> packets, PairChoice choice,
               MessagesAhead::Taken taken, const void* ctx, bool hash, size_t threads,
               const KeptHashes* kept = nullptr);
  ~PacketsAhead();
  PacketsAhead(const PacketsAhead&) = delete;
  PacketsAhead& operator=(const PacketsAhead&) = delete;

  // As MessagesAhead::next, for the packets in turn: once a packet has
  // said `got` false, or that a file cannot be read, the next call begins
  // the packet after it. A packet that cannot be opened says so as
  // open_packet does.
  Result next(const PacketMessage*& m, bool& got, const ProblemSink& report);

  static constexpr size_t kPieceMessages = 64;
  static constexpr size_t kPieceText = size_t{1} << 20;
  static constexpr size_t kAheadText = size_t{2} << 20;

 private:
  struct Read {
    PacketMessage m;
    std::vector<Problem> problems;
    Result result;
    bool got = false;
  };
  // Messages read in a row; their places never move, for a message's
  // fields view its own strings.
  struct Piece {
    std::unique_ptr<Read[]> reads = std::make_unique<Read[]>(kPieceMessages);
    size_t count = 0;
    size_t text = 0;
  };
  struct Slot {
    std::unique_ptr<Packet> packet;  // the problems view its file names
    std::deque<std::unique_ptr<Piece>> ready;
    size_t text = 0;
    bool done = false;
  };

  bool start(size_t threads);
  void work();
  void read_packet(size_t k);
  bool put(Slot& s, std::unique_ptr<Piece> piece);
  Result next_alone(const PacketMessage*& m, bool& got, const ProblemSink& report);

  std::span<const std::string> packets_;
  PairChoice choice_;
  MessagesAhead::Taken taken_;
  const void* ctx_;
  bool hash_;
  const KeptHashes* kept_;

  // Handed over: the packet, its piece, the next message in it.
  size_t packet_ = 0;
  std::unique_ptr<Piece> piece_;
  size_t next_ = 0;
  bool ended_ = false;  // the packet's last read is handed over

  // Without threads: the packet being read.
  std::unique_ptr<Packet> alone_packet_;
  std::unique_ptr<MessagesAhead> alone_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  size_t taken_next_ = 0;  // the next packet a thread takes
  size_t window_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pkt
