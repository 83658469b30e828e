#include "platform/lock_wait.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/process.h"

namespace pkt {

namespace {

// Short enough that a lock freed is taken at once to the eye, long enough
// that a wait costs no processor time worth measuring.
constexpr auto kRetry = std::chrono::milliseconds(5);

}  // namespace

LockWait::LockWait(std::string notice, std::function<bool()> give_up)
    : notice_(std::move(notice)), give_up_(std::move(give_up)) {
  if (!give_up_) give_up_ = interrupt_requested;
}

bool LockWait::pause() {
  if (give_up_()) return false;
  if (!told_ && !notice_.empty()) write_stream(StdStream::kError, notice_);
  told_ = true;
  std::this_thread::sleep_for(kRetry);
  return true;
}

SysError wait_for_lock(LockWait& wait, const std::function<SysError(bool& taken)>& try_take,
                       bool& taken) {
  for (;;) {
    taken = false;
    if (SysError e = try_take(taken)) return e;
    if (taken || !wait.pause()) return {};
  }
}

}  // namespace pkt
