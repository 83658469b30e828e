// The dot-lock of a mail file, as the mail programs of the system make and
// respect it (liblockfile, procmail, mutt): a file FILE.lock beside it,
// made by writing a file of a name no one else uses in the same directory
// and linking it to the lock's name. link() is atomic on every file system,
// NFS included, where an exclusive create is not; its answer can be lost on
// NFS, so the link count of the file written (2 once linked) is what tells.
// On Windows the lock is made by an exclusive create.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys_error.h"

namespace pkt {

// A lock older than this is taken to be left by a program that died holding
// it and is removed, as liblockfile removes one.
constexpr int kStaleDotLockSeconds = 5 * 60;

// Tries to make the lock file `lock`: `taken` tells whether it was made. A
// stale one in the way is removed and the lock made at once: one older
// than kStaleDotLockSeconds, or one whose process number names no process
// running on this machine, a holder that was killed (`dead_holder` is then
// that number, else 0). Names of unfinished locks left beside it by
// exports that no longer run go first. A link that fails for another
// reason than the name being taken (a file system without hard links, a
// directory not ours to write) is a failure: no wait would end it.
SysError try_dot_lock(const std::string& lock, bool& taken, uint64_t& dead_holder);

// Renews the lock's time, as a holder does while it works (every minute,
// well inside kStaleDotLockSeconds), so that it is not taken for stale.
SysError touch_dot_lock(const std::string& lock);

SysError remove_dot_lock(const std::string& lock);

}  // namespace pkt
