#include "platform/lock_wait.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

// A lock that comes free at the try `free_at` (from 1), or a try that
// fails there.
struct Tries {
  int free_at = 0;
  bool fails = false;
  int made = 0;

  SysError operator()(bool& taken) {
    ++made;
    if (made == free_at && fails) return fault_of(Fault::kAccessDenied);
    taken = made == free_at;
    return {};
  }
};

TEST(LockWait, TriesUntilTakenFailedOrGivenUp) {
  const struct {
    const char* name;
    Tries tries;
    int give_up_at;  // the pause (from 1) whose question is answered yes; 0 never
    bool taken;
    Fault fault;
    int made;   // tries made
    int asked;  // times the caller was asked whether to give up
  } cases[] = {
      {"free at once: no pause", {1}, 0, true, Fault::kNone, 1, 0},
      {"free at the third try", {3}, 0, true, Fault::kNone, 3, 2},
      {"given up while held", {100}, 2, false, Fault::kNone, 2, 2},
      {"a try that fails ends the wait", {2, true}, 0, false, Fault::kAccessDenied, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tries tries = c.tries;
    int asked = 0;
    LockWait wait({}, [&] { return ++asked == c.give_up_at; });
    bool taken = !c.taken;
    const SysError e = wait_for_lock(wait, std::ref(tries), taken);
    EXPECT_EQ(e.fault, c.fault);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(tries.made, c.made);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace pkt
