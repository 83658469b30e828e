// Condensing on several cores. On a packet large enough to pay, the
// messages are converted (their lines read, keyed and condensed) by worker
// threads, a batch of consecutive messages at a time, while the run's own
// thread takes the finished batches in the packet's order and replays each
// message's writes into the WriteQueue exactly as converting it there would
// have made them: the running count, the body in blocks of BUFFSIZE bytes
// and the last block, then the record (after the 2 GiB guard). So every
// write is the same system call, in the same order, and every stop (an
// interrupt taken after a count, a failed write, a line read that falls
// short, an old pointer record cut short, the 2 GiB guard) leaves the same
// files and the same failure as one thread does. A worker's work past the
// stop is dropped unwritten.
//
// What is in flight is bounded by bytes: each batch holds its messages'
// bodies in an arena of fixed size, and a message takes from it the most
// its lines can condense to (RECORDS x 127 bytes: the condenser never
// lengthens a text). A message that could need more than a whole arena is
// converted by the run's own thread, once every batch before it has been
// written. Everything is allocated when the workers start; nothing per
// message.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "condense/body_buffer.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "platform/file.h"
#include "run/converter.h"
#include "run/failure.h"
#include "run/message_lines.h"
#include "run/write_queue.h"

namespace pkt {

class CondenseWorkers {
 public:
  // Starts up to `workers` threads reading lines from `SRCD`; fewer when
  // the system will not start more (started() tells how many).
  CondenseWorkers(const File& SRCD, int workers);
  CondenseWorkers(const CondenseWorkers&) = delete;
  CondenseWorkers& operator=(const CondenseWorkers&) = delete;
  // Stops the workers, dropping whatever they hold, and waits for them.
  ~CondenseWorkers();

  int started() const { return started_; }

  // Converts every message of the old packet from its first pointer
  // record, as the run's message loop does, and returns the failure that
  // stopped it, if any.
  Failure convert_all(Converter& cv, WriteQueue& writes);

 private:
  static constexpr size_t kBatchMessages = 64;
  static constexpr size_t kArenaBytes = 512 * 1024;

  struct Message {
    OLDPOINTER old;
    POLDPTRRCD rec;      // all but WHERE, once converted
    size_t body_at = 0;  // where its body starts in the arena
    size_t body_bytes = 0;  // what the condenser wrote of it
    Failure reading;     // the line read that stopped it, if any
  };
  struct Batch {
    std::unique_ptr<Message[]> messages;
    std::unique_ptr<uint8_t[]> arena;
    size_t count = 0;
    size_t reserved = 0;  // arena bytes promised to its messages
    bool done = false;    // converted; guarded by mutex_
  };
  struct Worker {
    std::unique_ptr<LineBlock> lines;
    std::unique_ptr<BodyBuffer> body;
    std::thread thread;
    // Where the body buffer's blocks go: the message's part of the arena.
    uint8_t* out = nullptr;
    size_t out_used = 0;
    size_t out_room = 0;
  };

  // The body buffer's sink on a worker.
  static int keep_block(void* ctx, const uint8_t* data, size_t n);

  void work(Worker& w);
  void convert_batch(Worker& w, Batch& b);
  // Adds old pointer records to the batch while they fit; false when no
  // record was added.
  bool fill(Converter& cv, Batch& b);
  Failure replay(Converter& cv, WriteQueue& writes, Batch& b);

  const File& SRCD_;
  std::unique_ptr<Batch[]> batches_;
  size_t batch_count_ = 0;
  std::unique_ptr<Worker[]> workers_;
  int started_ = 0;

  // The state the run's thread has between batches: a pointer record read
  // into cv.SPTO but not yet placed, the end of the old pointer file, and
  // the failure that ended reading it.
  bool held_ = false;
  bool pointers_done_ = false;
  Failure pointer_stop_;
  int64_t count_ = 0;

  std::mutex mutex_;
  std::condition_variable work_ready_;  // to the workers: a batch is published
  std::condition_variable batch_done_;  // to the run: a batch is converted
  // Batches counted from the start: published for the workers, taken by
  // one, and written by the run. Batch n is batches_[n % batch_count_].
  uint64_t published_ = 0;
  uint64_t taken_ = 0;
  uint64_t replayed_ = 0;
  std::atomic<bool> quit_{false};
};

}  // namespace pkt
