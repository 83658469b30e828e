#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dot_lock.h"

namespace pkt {

namespace {

SysError last_error(SysOp op) { return sys_error(errno, op); }

// The file linked to the lock's name, holding the process number as
// liblockfile's does. A name with this process's number is no one else's:
// one left by a process of the same number that is gone can go.
SysError write_unique_file(const std::string& path) {
  const auto create = [&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  };
  int fd = create();
  if (fd < 0 && errno == EEXIST) {
    ::unlink(path.c_str());
    fd = create();
  }
  if (fd < 0) return last_error(SysOp::kCreate);
  const std::string pid = std::to_string(getpid()) + "\n";
  const ssize_t put = ::write(fd, pid.data(), pid.size());
  SysError err = put < 0 ? last_error(SysOp::kWrite)
                 : static_cast<size_t>(put) != pid.size() ? fault_of(Fault::kShortWrite)
                                                           : SysError{};
  if (::close(fd) != 0 && !err) err = last_error(SysOp::kWrite);
  if (err) ::unlink(path.c_str());
  return err;
}

}  // namespace

SysError try_dot_lock(const std::string& lock, bool& taken) {
  taken = false;
  const std::string unique = lock + "." + std::to_string(getpid()) + ".pktdump";
  if (SysError e = write_unique_file(unique)) return e;
  SysError err;
  // Once more at once when the lock in the way is gone, or was stale and
  // has been removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int linked_rc = ::link(unique.c_str(), lock.c_str());
    const int link_errno = errno;
    struct stat st;
    taken = ::stat(unique.c_str(), &st) == 0 && st.st_nlink == 2;
    if (taken) break;
    // A file system without hard links, a directory not ours to write: no
    // wait would end.
    if (linked_rc != 0 && link_errno != EEXIST) {
      err = sys_error(link_errno, SysOp::kCreate);
      break;
    }
    if (::stat(lock.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      err = last_error(SysOp::kOpen);
      break;
    }
    if (std::time(nullptr) - st.st_mtime <= kStaleDotLockSeconds) break;
    ::unlink(lock.c_str());
  }
  ::unlink(unique.c_str());
  return err;
}

SysError touch_dot_lock(const std::string& lock) {
  return ::utimensat(AT_FDCWD, lock.c_str(), nullptr, 0) != 0 ? last_error(SysOp::kOther)
                                                             : SysError{};
}

SysError remove_dot_lock(const std::string& lock) {
  return ::unlink(lock.c_str()) != 0 ? last_error(SysOp::kOther) : SysError{};
}

}  // namespace pkt
