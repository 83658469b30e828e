// Waiting for a lock that another program holds: a new packet another
// conversion appends to, an mbox a mail program has locked, a database
// another export writes. Every wait of both programs is this one: it tries
// again every few milliseconds for as long as it takes, says once on
// standard error what it waits for (a caller whose console must not change
// says nothing), and ends when the caller gives up, by default at the
// user's interrupt.
#pragma once

#include <functional>
#include <string>

#include "platform/sys_error.h"

namespace pkt {

class LockWait {
 public:
  // `notice`: the line said once when the first try finds the lock held;
  // empty says nothing. `give_up`: asked before each pause; true ends the
  // wait. Without one, the wait ends at the user's interrupt.
  explicit LockWait(std::string notice = {}, std::function<bool()> give_up = {});

  // One pause between two tries of a lock found held: the notice the first
  // time, then a few milliseconds of sleep. False, at once, when the wait
  // is to end.
  bool pause();

 private:
  std::string notice_;
  std::function<bool()> give_up_;
  bool told_ = false;
};

// Tries `try_take` until it takes the lock (`taken`), a try fails, or the
// wait ends (`taken` false, no failure).
SysError wait_for_lock(LockWait& wait, const std::function<SysError(bool& taken)>& try_take,
                       bool& taken);

}  // namespace pkt
