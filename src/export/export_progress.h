// What an export tells a user: while it runs, on a terminal, a line
// redrawn with the messages done, of how many where that is known, and the
// rate; at its end, a closing line with what it did. Both go to standard
// error, where the export's problems go, through the same Output, so that
// the progress line is erased before a problem is written under it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "forms/output.h"

namespace pkt {

// What an export did: the messages its form took, those it held already,
// and the messages that could not be read.
struct ExportTally {
  int64_t added = 0;
  int64_t already_there = 0;
  int64_t problems = 0;
};

// "1,234 messages exported, 56 already there, 2 with problems": the
// problems only where there were some.
std::string closing_line(const ExportTally& tally);

// "1,234 of 5,000 messages, 2,345 a second"; `total` below 0 is not known
// and left out.
std::string progress_line(int64_t done, int64_t total, int64_t per_second);

class ExportProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // `err`: standard error, a terminal.
  explicit ExportProgress(Output& err) : err_(err), start_(Clock::now()) {}

  // The messages the export will go through; below 0 where not known.
  void set_total(int64_t total) { total_ = total; }

  // One more message is through; the line is drawn once the export has
  // run kFirstDraw, and redrawn at most every kRedraw.
  void message_done();

  // The line gone, where one is drawn, the cursor at the start of its row.
  void erase();

  static constexpr Clock::duration kFirstDraw = std::chrono::seconds(1);
  static constexpr Clock::duration kRedraw = std::chrono::milliseconds(250);

 private:
  Output& err_;
  Clock::time_point start_;
  Clock::time_point drawn_at_{};
  int64_t total_ = -1;
  int64_t done_ = 0;
  size_t shown_ = 0;  // the width of the line drawn, 0 for none
};

}  // namespace pkt
