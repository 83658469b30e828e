// A search's bound in time: every statement of the connection stops
// (SQLITE_INTERRUPT) once the bound has passed since start(), so that no
// query, however its words fall, holds the user for long. SQLite asks
// the progress handler between steps of its programs; a step that reads
// one long list of the index (a prefix of many words) is not stopped part
// way, which is why such prefixes are weighed before a search starts
// (search_command.cc).
#pragma once

#include <chrono>

struct sqlite3;

namespace pkt {

class SearchDeadline {
 public:
  SearchDeadline(sqlite3* db, std::chrono::milliseconds bound);
  ~SearchDeadline();
  SearchDeadline(const SearchDeadline&) = delete;
  SearchDeadline& operator=(const SearchDeadline&) = delete;

  // Whether a statement was stopped for the bound.
  bool passed() const { return passed_; }

 private:
  static int check(void* self);

  sqlite3* db_;
  std::chrono::steady_clock::time_point end_;
  bool passed_ = false;
};

}  // namespace pkt
