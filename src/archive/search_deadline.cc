#include "archive/search_deadline.h"

#include <sqlite3.h>

#include "platform/process.h"

namespace pkt {

namespace {

// SQLite's program steps between two looks at the clock: about a
// millisecond's work, so that the bound is kept to within a few and the
// clock costs nothing that can be measured.
constexpr int kStepsBetweenLooks = 10000;

}  // namespace

SearchDeadline::SearchDeadline(sqlite3* db, std::chrono::milliseconds bound)
    : db_(db), end_(std::chrono::steady_clock::now() + bound) {
  sqlite3_progress_handler(db_, kStepsBetweenLooks, &SearchDeadline::check, this);
}

SearchDeadline::~SearchDeadline() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

int SearchDeadline::check(void* self) {
  auto& d = *static_cast<SearchDeadline*>(self);
  // Ctrl-C ends a long search as it ends the wait for a lock.
  if (interrupt_requested()) return 1;
  if (std::chrono::steady_clock::now() < d.end_) return 0;
  d.passed_ = true;
  return 1;
}

}  // namespace pkt
