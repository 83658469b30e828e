/*
 * Takes the lock of an export folder. It makes the folder, opens its lock file and waits on the
 * lock through wait_for_lock. Any system error on the way becomes a cannot-run result that names
 * the folder or lock path.
 */
#include "feed/folder_lock.h"

#include "platform/directory.h"
#include "platform/lock_wait.h"

namespace pkt {

Result lock_export_folder(const std::string& dir, std::string_view lock_name, File& lock) {
  if (SysError e = make_directory(dir); e) return cannot_run(dir, e);
  const std::string path = dir + "/" + std::string(lock_name);
  if (SysError e = create_file(path, lock); e) return cannot_run(path, e);
  LockWait wait("pktdump: waiting for " + dir +
                ", which another export is writing (Ctrl-C gives up)\n");
  bool taken = false;
  if (SysError e = wait_for_lock(
          wait, [&](bool& t) { return try_lock_exclusive(lock, t); }, taken)) {
    return cannot_run(path, e);
  }
  // The wait ended without an error and without the lock, which means it was interrupted, so the
  // export cannot run.
  if (!taken) return {Verdict::kCannotRun, dir + ": interrupted while waiting for its lock"};
  return {};
}

}  // namespace pkt
