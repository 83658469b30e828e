/*
 * Runs page jobs on worker threads that share one queue, guarded by a single mutex. add() blocks
 * while kQueued jobs wait; work() pops a job and runs it unlocked; wait() sleeps until the queue
 * is empty and no job runs. One condition variable signals every change, so each waiter checks its
 * own condition again. The first cannot_run result is kept, and it clears the queue.
 */
#include "site/page_jobs.h"

#include <system_error>
#include <utility>

namespace pkt {

// A thread that cannot be created ends the loop, so threads() may be fewer than asked; numbering
// starts at 1 because 0 means the caller's thread.
PageJobs::PageJobs(size_t threads) {
  for (size_t i = 1; i <= threads; ++i) {
    try {
      threads_.emplace_back([this, i] { work(i); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

PageJobs::~PageJobs() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

Result PageJobs::add(Job job) {
  // With no thread, each job runs inline; a kept failure refuses every later job.
  if (threads_.empty()) {
    if (failure_.cannot_run()) return failure_;
    Result r = job(0);
    if (r.cannot_run()) failure_ = r;
    return r;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failure_.cannot_run() || queued_.size() < kQueued; });
  if (failure_.cannot_run()) return failure_;
  queued_.push_back(std::move(job));
  lock.unlock();
  changed_.notify_all();
  return {};
}

Result PageJobs::try_add(Job& job, bool& added) {
  added = false;
  if (!threads_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.cannot_run()) return failure_;
    if (queued_.size() >= kQueued) return {};
  }
  added = true;
  return add(std::move(job));
}

Result PageJobs::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_.empty() && running_ == 0; });
  return failure_;
}

void PageJobs::work(size_t number) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || !queued_.empty(); });
    if (quit_) return;
    Job job = std::move(queued_.front());
    queued_.pop_front();
    ++running_;
    lock.unlock();
    changed_.notify_all();  // room for one more
    Result r = job(number);
    lock.lock();
    --running_;
    if (r.cannot_run() && !failure_.cannot_run()) {
      failure_ = std::move(r);
      queued_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace pkt
