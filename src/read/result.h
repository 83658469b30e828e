// What a pktdump command comes to, which is also its exit status: all well,
// problems found in the packet (or mismatches in a conversion), or a
// command that could not run at all, with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace pkt {

enum class Verdict : uint8_t {
  kAllWell = 0,
  kProblems = 1,   // the packet is damaged, or a conversion does not match
  kCannotRun = 2,  // a usage error, or a file that cannot be opened or read
};

struct Result {
  Verdict verdict = Verdict::kAllWell;
  std::string error;  // with kCannotRun: one line, naming what failed and why

  bool cannot_run() const { return verdict == Verdict::kCannotRun; }
};

// kCannotRun with "what: " and the reason for `err`.
Result cannot_run(std::string_view what, const SysError& err);

}  // namespace pkt
