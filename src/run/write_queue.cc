/*
 * Makes the count, body and record writes either at once through perform, or on a writer thread
 * that works through one batch while the caller fills the other. push copies each operation's
 * bytes into the filling batch's arena, hand_over passes a full batch to the writer under mutex_,
 * with changed_ signalling both ways, and write_batches performs its operations in order. The
 * writer's first failure goes into failure_ and is flagged by failed_; push then returns it, and
 * later batches are left unwritten.
 */
#include "run/write_queue.h"

#include <cstring>
#include <utility>

namespace pkt {

WriteQueue::WriteQueue(Progress& progress, const File& body, const File& pointers)
    : progress_(progress), body_(body), pointers_(pointers) {}

WriteQueue::~WriteQueue() {
  // The writer is joined here before the batches it reads are freed.
  if (writer_.joinable()) finish({});
}

void WriteQueue::start_thread() {
  for (Batch& b : batches_) {
    // If the thread cannot start, these stay allocated but unused, and push keeps writing at once.
    b.arena = std::make_unique<uint8_t[]>(kArenaBytes);
    b.ops = std::make_unique<Op[]>(kMaxOps);
  }
  try {
    writer_ = std::thread([this] { write_batches(); });
  } catch (const std::system_error&) {
    return;
  }
  threaded_ = true;
}

Failure WriteQueue::perform(OpKind kind, int64_t value, const uint8_t* bytes, size_t n) {
  switch (kind) {
    case OpKind::kCount:
      return progress_.message_begun(value);
    case OpKind::kBody:
      if (Failure e = fail_at(Location::kNewBodyWrite, write_all(body_, bytes, n))) return e;
      unhinted_ += n;
      if (unhinted_ >= kWritebackBytes) {
        start_writeback(body_);
        start_writeback(pointers_);
        unhinted_ = 0;
      }
      return {};
    case OpKind::kRecord:
      return fail_at(Location::kNewPointerWrite, write_all(pointers_, bytes, n));
  }
  return {};
}

Failure WriteQueue::push(OpKind kind, int64_t value, const uint8_t* data, size_t n) {
  if (!threaded_) return perform(kind, value, data, n);
  // The lock is taken only once the flag is set, to read the failure_ the writer stored before its
  // release.
  if (failed_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }
  // For example, with 500,000 arena bytes used, a 30,000-byte body passes 524,288, so it goes into
  // the other batch.
  if (filling_->count == kMaxOps || filling_->bytes + n > kArenaBytes) hand_over();
  Op& op = filling_->ops[filling_->count++];
  op = {kind, value, n};
  if (n != 0) {
    // An operation with bytes keeps its arena offset in value, while a count keeps its number;
    // write_batches tells them apart by size.
    op.value = static_cast<int64_t>(filling_->bytes);
    std::memcpy(filling_->arena.get() + filling_->bytes, data, n);
    filling_->bytes += n;
  }
  return {};
}

// Waits until the writer has taken the batch before, then gives it this
// one and goes on filling the other.
void WriteQueue::hand_over() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Only one batch is ever with the writer.
  changed_.wait(lock, [this] { return handed_ == nullptr; });
  handed_ = filling_;
  changed_.notify_all();
  lock.unlock();
  filling_ = filling_ == &batches_[0] ? &batches_[1] : &batches_[0];
  // The writer is done with this one: it took the other batch only after
  // finishing this one's writes.
  filling_->bytes = 0;
  filling_->count = 0;
}

void WriteQueue::write_batches() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return handed_ != nullptr || done_; });
    // Woken with nothing handed over means done_ is set, so the thread ends.
    if (handed_ == nullptr) return;
    Batch& batch = *handed_;
    // Once the writer has failed, each later batch is taken back unwritten.
    const bool failed = static_cast<bool>(failure_);
    lock.unlock();
    Failure first;
    for (size_t i = 0; !failed && !first && i < batch.count; ++i) {
      const Op& op = batch.ops[i];
      first = perform(op.kind, op.value, batch.arena.get() + (op.size ? op.value : 0), op.size);
    }
    lock.lock();
    if (first) {
      failure_ = first;
      failed_.store(true, std::memory_order_release);
    }
    handed_ = nullptr;
    changed_.notify_all();
  }
}

Failure WriteQueue::count(int64_t n) { return push(OpKind::kCount, n, nullptr, 0); }

Failure WriteQueue::record(const uint8_t* data, size_t n) {
  return push(OpKind::kRecord, 0, data, n);
}

Failure WriteQueue::body(const uint8_t* data, size_t n) {
  return push(OpKind::kBody, 0, data, n);
}

Failure WriteQueue::finish(Failure reading) {
  if (!threaded_) return reading;
  // The wait below ensures this last batch is written before done_ ends the writer's loop.
  if (filling_->count != 0) hand_over();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return handed_ == nullptr; });
    done_ = true;
    changed_.notify_all();
  }
  writer_.join();
  threaded_ = false;
  // The writer's failure comes first, since it met an earlier write than the reading side did.
  return failure_ ? failure_ : reading;
}

}  // namespace pkt
