#include "site/page_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pkt {
namespace {

// Every job runs once, on a thread numbered from 1, while more are added
// than the queue holds; with no thread, each runs as it is added, as 0.
TEST(PageJobs, EveryJobRunsOnANumberedThread) {
  for (const size_t threads : {size_t{0}, size_t{3}}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ran{0};
    std::atomic<bool> numbered{true};
    PageJobs jobs(threads);
    ASSERT_EQ(jobs.threads(), threads);
    for (size_t i = 0; i < 4 * PageJobs::kQueued; ++i) {
      ASSERT_FALSE(jobs.add([&](size_t thread) {
                     if ((threads == 0) != (thread == 0) || thread > threads) numbered = false;
                     ++ran;
                     return Result{};
                   }).cannot_run());
    }
    EXPECT_FALSE(jobs.wait().cannot_run());
    EXPECT_EQ(ran, static_cast<int>(4 * PageJobs::kQueued));
    EXPECT_TRUE(numbered);
  }
}

// try_add takes a job while there is room, and leaves it to the caller
// when kQueued wait.
TEST(PageJobs, TryAddLeavesTheJobWhenTheQueueIsFull) {
  std::atomic<bool> go{false};
  std::atomic<int> ran{0};
  PageJobs jobs(1);
  const auto job = [&](size_t) {
    while (!go) std::this_thread::yield();
    ++ran;
    return Result{};
  };
  // The thread holds one, or is about to; kQueued wait.
  ASSERT_FALSE(jobs.add(job).cannot_run());
  for (size_t added_before = 0;; ++added_before) {
    ASSERT_LE(added_before, PageJobs::kQueued);
    PageJobs::Job next = job;
    bool added = false;
    ASSERT_FALSE(jobs.try_add(next, added).cannot_run());
    if (!added) {
      EXPECT_TRUE(next);  // still the caller's
      break;
    }
  }
  go = true;
  EXPECT_FALSE(jobs.wait().cannot_run());
  EXPECT_GE(ran, static_cast<int>(PageJobs::kQueued));
}

// The first failure is the answer, and the jobs not yet begun are dropped.
TEST(PageJobs, TheFirstFailureStopsTheRest) {
  for (const size_t threads : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ran{0};
    PageJobs jobs(threads);
    Result added;
    for (int i = 0; i < 1000 && !added.cannot_run(); ++i) {
      added = jobs.add([&, i](size_t) {
        ++ran;
        return i == 10 ? Result{Verdict::kCannotRun, "page 10"} : Result{};
      });
    }
    const Result r = jobs.wait();
    ASSERT_TRUE(r.cannot_run());
    EXPECT_EQ(r.error, "page 10");
    EXPECT_LT(ran, 1000);
  }
}

}  // namespace
}  // namespace pkt
