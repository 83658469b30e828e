#include "run/condense_workers.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "convert/old_message.h"

namespace pkt {

namespace {

// The most bytes the body of `old` can take: the condenser writes no more
// bytes than the text it is given.
size_t body_bound(const OLDPOINTER& old) { return size_t{old.RECORDS} * MAX_LINE; }

}  // namespace

CondenseWorkers::CondenseWorkers(const File& SRCD, int workers) : SRCD_(SRCD) {
  if (workers <= 0) return;
  // Two batches a worker, so that each has the next at hand while the run
  // writes the one before, and two more being filled and written.
  batch_count_ = 2 * static_cast<size_t>(workers) + 2;
  batches_ = std::make_unique<Batch[]>(batch_count_);
  for (size_t i = 0; i < batch_count_; ++i) {
    batches_[i].messages = std::make_unique<Message[]>(kBatchMessages);
    batches_[i].arena = std::make_unique<uint8_t[]>(kArenaBytes);
  }
  workers_ = std::make_unique<Worker[]>(static_cast<size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    Worker& w = workers_[i];
    w.lines = std::make_unique<LineBlock>();
    w.body = std::make_unique<BodyBuffer>();
    w.body->sink = {keep_block, &w};
    try {
      w.thread = std::thread([this, &w] { work(w); });
    } catch (const std::system_error&) {
      break;
    }
    ++started_;
  }
}

CondenseWorkers::~CondenseWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_.store(true, std::memory_order_relaxed);
  }
  work_ready_.notify_all();
  for (int i = 0; i < started_; ++i) workers_[i].thread.join();
}

int CondenseWorkers::keep_block(void* ctx, const uint8_t* data, size_t n) {
  auto& w = *static_cast<Worker*>(ctx);
  // Never taken: the arena holds the most the message can condense to. It
  // keeps a wrong bound from writing past the message's part.
  if (n > w.out_room - w.out_used) return kShortWrite;
  std::memcpy(w.out + w.out_used, data, n);
  w.out_used += n;
  return 0;
}

void CondenseWorkers::work(Worker& w) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] {
      return quit_.load(std::memory_order_relaxed) || taken_ != published_;
    });
    if (quit_.load(std::memory_order_relaxed)) return;
    Batch& b = batches_[taken_++ % batch_count_];
    lock.unlock();
    convert_batch(w, b);
    lock.lock();
    b.done = true;
    batch_done_.notify_all();
  }
}

void CondenseWorkers::convert_batch(Worker& w, Batch& b) {
  BodyBuffer& body = *w.body;
  for (size_t i = 0; i < b.count && !quit_.load(std::memory_order_relaxed); ++i) {
    Message& m = b.messages[i];
    w.out = b.arena.get() + m.body_at;
    w.out_used = 0;
    w.out_room = body_bound(m.old);
    body.error = 0;
    m.reading = {};
    convert_old_message(m.old, m.rec, body, [&](const auto& line) {
      return read_message_lines(SRCD_, *w.lines, m.old, body, line, m.reading);
    });
    m.body_bytes = w.out_used;
    if (body.error) m.reading = {body.error, Location::kNewBodyWrite};
    // The run stops at this message: the ones after it are never written.
    if (m.reading) break;
  }
}

bool CondenseWorkers::fill(Converter& cv, Batch& b) {
  b.count = 0;
  b.reserved = 0;
  b.done = false;
  while (b.count < kBatchMessages) {
    if (!held_) {
      if (pointers_done_) break;
      if (cv.old_pointer_pos >= cv.old_pointer_size) {
        pointers_done_ = true;
        break;
      }
      if (Failure e = read_old_pointer(cv)) {
        pointer_stop_ = e;
        pointers_done_ = true;
        break;
      }
      held_ = true;
    }
    const size_t bound = body_bound(cv.SPTO);
    if (bound > kArenaBytes - b.reserved) break;
    Message& m = b.messages[b.count++];
    m.old = cv.SPTO;
    m.body_at = b.reserved;
    b.reserved += bound;
    held_ = false;
  }
  return b.count > 0;
}

Failure CondenseWorkers::replay(Converter& cv, WriteQueue& writes, Batch& b) {
  for (size_t i = 0; i < b.count; ++i) {
    Message& m = b.messages[i];
    if (Failure e = writes.count(++count_)) return e;
    const int64_t where = cv.body_size;
    const uint8_t* body = b.arena.get() + m.body_at;
    for (size_t at = 0; at < m.body_bytes;) {
      const size_t n = std::min<size_t>(BUFFSIZE, m.body_bytes - at);
      if (Failure e = writes.body(body + at, n)) return e;
      cv.body_size += static_cast<int64_t>(n);
      at += n;
    }
    if (m.reading) return m.reading;
    if (Failure e = write_new_record(cv, where, m.rec)) return e;
  }
  return {};
}

Failure CondenseWorkers::convert_all(Converter& cv, WriteQueue& writes) {
  cv.old_pointer_pos = 0;
  cv.pointer_block_bytes = 0;
  cv.lines.held = 0;
  for (;;) {
    // Every free batch filled and handed to the workers.
    while (published_ - replayed_ < batch_count_ &&
           fill(cv, batches_[published_ % batch_count_])) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++published_;
      }
      work_ready_.notify_one();
    }
    if (replayed_ == published_) {
      if (!held_) return pointer_stop_;
      // A message too large for a batch, with every message before it
      // written: converted here, as one thread converts every message.
      held_ = false;
      if (Failure e = writes.count(++count_)) return e;
      if (Failure e = CONVERTMESSAGE(cv)) return e;
      continue;
    }
    Batch& b = batches_[replayed_ % batch_count_];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      batch_done_.wait(lock, [&b] { return b.done; });
    }
    if (Failure e = replay(cv, writes, b)) return e;
    ++replayed_;
  }
}

}  // namespace pkt
