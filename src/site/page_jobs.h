// Pages of the website written by several threads at once: each page is
// one job, reading the site's index and writing its own file, and jobs
// finish in any order. The thread that adds the jobs goes on with pages
// of its own meanwhile.
//
// Each thread has a number from 1, handed to its jobs, so that a job can
// use what its thread holds (a connection to the index, a page's buffer)
// with no lock. Where no thread can start, a job runs as it is added, as
// number 0. At most kQueued jobs wait at once: add() waits for room, so
// memory does not grow with the site. The first job that fails stops the
// others: the jobs that have not started are dropped, and its failure is
// the answer of add() and wait().
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "read/result.h"

namespace pkt {

class PageJobs {
 public:
  using Job = std::function<Result(size_t thread)>;
  static constexpr size_t kQueued = 256;

  explicit PageJobs(size_t threads);
  ~PageJobs();
  PageJobs(const PageJobs&) = delete;
  PageJobs& operator=(const PageJobs&) = delete;

  // How many threads started.
  size_t threads() const { return threads_.size(); }

  Result add(Job job);
  // As add(), but where kQueued jobs wait already, `added` is false and
  // `job` is left as it was, for the caller to do something else first.
  Result try_add(Job& job, bool& added);
  // Every job added is done (or dropped after a failure).
  Result wait();

 private:
  void work(size_t number);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queued_;
  size_t running_ = 0;
  bool quit_ = false;
  Result failure_;  // the first job's that failed
  std::vector<std::thread> threads_;
};

}  // namespace pkt
