// What a run tells as it goes, and where it learns of the user's interrupt.
// The converter's core reports through it and never prints; pktconv shows
// it on the console, a caller that wants silence passes one that says
// nothing. Each report may stop the run: a failure to show it, or the
// user's interrupt (Location::kUserInterrupt, status kInterrupted), which is
// taken right after a report so that a message is converted whole or not
// begun.
#pragma once

#include <cstdint>
#include <string_view>

#include "run/failure.h"

namespace pkt {

class Progress {
 public:
  virtual ~Progress() = default;
  // A pair is being opened: its base path and the pattern of its
  // extensions (".PL?", ".?TO").
  virtual Failure opening(std::string_view base, std::string_view extensions) = 0;
  // A file of the old pair is missing; the run ends with nothing converted.
  virtual Failure cannot_open(std::string_view name) = 0;
  // Message `count` (from 1) is about to be converted.
  virtual Failure message_begun(int64_t count) = 0;
  // The run waits for another run to finish with the new packet; asked
  // again every few milliseconds while it waits, and says nothing.
  virtual Failure waiting() = 0;
};

}  // namespace pkt
