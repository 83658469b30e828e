// The converter's console: its lines ("Opening ", "  Cannot open ", the
// running count) go to standard error, each reaching the terminal as it is
// written; the stop message alone goes to standard output. The user's
// interrupt is taken right after each console line.
#pragma once

#include "run/failure.h"
#include "run/progress.h"

namespace pkt {

class ConsoleProgress : public Progress {
 public:
  // `terminal`: standard error is a terminal, where a run's last count is
  // kept on the screen (end_count). Files and pipes get the console lines
  // and nothing else.
  explicit ConsoleProgress(bool terminal) : terminal_(terminal) {}

  Failure opening(std::string_view base, std::string_view extensions) override;
  Failure cannot_open(std::string_view name) override;
  Failure message_begun(int64_t count) override;
  Failure waiting() override;

  // The last words of a run, which nothing can stop any more. A count ends
  // in a carriage return alone, so whatever comes next would overwrite it:
  // on a terminal end_count moves below it, at the end of a run and before
  // the stop message or "^C".
  void end_count();
  void show_interrupt();

 private:
  Failure write(std::string_view text);

  bool terminal_;
  bool count_shown_ = false;  // the last thing written is a count
};

void write_stop_message(const Failure& f);

}  // namespace pkt
