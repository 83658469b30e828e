// The converter's writes, in the order the run makes them: the running
// count on the console, the body blocks and the pointer records. On a
// packet of some size they are made on a second thread, so that the disk
// and the console take them while the next messages are read and condensed;
// on a small one they are made at once, as starting a thread would cost
// more than it saves.
//
// Either way each write is the same system call, in the same order, as the
// run makes it: the first write that fails, or the interrupt noticed after
// a count, ends the writing, and nothing queued after it is written. So
// whatever stops a run, the new packet holds what writing message by message
// would have left, and the run ends with the same failure. A failure that
// the reading side meets (given to finish()) stands where it was met:
// behind every write queued before it.
//
// The two sides share nothing but this queue: two batches of operations, one
// being filled while the writer works through the other, with their bytes
// copied into a fixed arena. Nothing is allocated per message.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/file.h"
#include "run/failure.h"
#include "run/progress.h"

namespace pkt {

class WriteQueue {
 public:
  WriteQueue(Progress& progress, const File& body, const File& pointers);
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;
  ~WriteQueue();

  // From now on the writes are made on a second thread. When the system
  // cannot start one (no threads left to the user), they go on being made
  // at once, as for a small packet.
  void start_thread();

  // Each returns the failure that ends the run: at once, when the writes
  // are made at once; on the thread, the writer's first failure once it has
  // met one (a write made later is then never made).
  Failure count(int64_t n);
  Failure body(const uint8_t* data, size_t n);
  Failure record(const uint8_t* data, size_t n);

  // Makes every write still queued and returns the run's failure: the
  // writer's first, or else `reading`, the one the reading side met after
  // every write it had queued.
  Failure finish(Failure reading);

 private:
  enum class OpKind : uint8_t { kCount, kBody, kRecord };
  struct Op {
    OpKind kind;
    int64_t value;  // the count, or the offset of the bytes in the arena
    size_t size;
  };
  static constexpr size_t kArenaBytes = 512 * 1024;
  // The body bytes after which the disk is asked to start writing them:
  // the flush at the end then waits for the last stretch alone.
  static constexpr size_t kWritebackBytes = 8 << 20;
  static constexpr size_t kMaxOps = 8192;
  struct Batch {
    std::unique_ptr<uint8_t[]> arena;
    std::unique_ptr<Op[]> ops;
    size_t bytes = 0;
    size_t count = 0;
  };

  Failure perform(OpKind kind, int64_t value, const uint8_t* bytes, size_t n);
  Failure push(OpKind kind, int64_t value, const uint8_t* data, size_t n);
  void hand_over();
  void write_batches();

  Progress& progress_;
  const File& body_;
  const File& pointers_;
  size_t unhinted_ = 0;  // body bytes written since the last writeback hint

  bool threaded_ = false;
  Batch batches_[2];
  Batch* filling_ = &batches_[0];

  std::mutex mutex_;
  std::condition_variable changed_;
  Batch* handed_ = nullptr;  // the batch the writer is to write, if any
  bool done_ = false;        // no batch follows
  Failure failure_;          // the writer's first failure
  std::atomic<bool> failed_{false};  // failure_ is set: read without the lock
  std::thread writer_;
};

}  // namespace pkt
