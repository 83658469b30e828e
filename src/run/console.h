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
  Failure opening(std::string_view base, std::string_view extensions) override;
  Failure cannot_open(std::string_view name) override;
  Failure message_begun(int64_t count) override;
  Failure waiting() override;
};

// The last words of a run, which nothing can stop any more.
void console_show_interrupt();
void write_stop_message(const Failure& f);

}  // namespace pkt
