#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/directory.h"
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

// The process number a lock file holds (liblockfile's, ours: the number
// in decimal, a line end after it), or 0 when it holds none: a lock of
// another kind, or one being written.
uint64_t holder_of(const std::string& lock) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[24];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  uint64_t pid = 0;
  ssize_t i = 0;
  for (; i < got && text[i] >= '0' && text[i] <= '9' && pid < (uint64_t{1} << 40); ++i) {
    pid = pid * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  const bool whole = i > 0 && i < got && (text[i] == '\n' || text[i] == ' ');
  return whole ? pid : 0;
}

// The names made on the way to the lock ("LOCK.PID.pktdump") by exports
// that were killed before they could remove them.
void remove_leftovers(const std::string& lock) {
  const size_t slash = lock.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : lock.substr(0, slash + 1);
  const std::string base = (slash == std::string::npos ? lock : lock.substr(slash + 1)) + ".";
  constexpr std::string_view kEnd = ".pktdump";
  std::vector<std::string> gone;
  // A directory that cannot be listed leaves them: the lock works as well.
  list_directory(dir, [&](std::string_view name) {
    if (name.size() <= base.size() + kEnd.size() || name.substr(0, base.size()) != base ||
        name.substr(name.size() - kEnd.size()) != kEnd) {
      return;
    }
    const std::string_view digits =
        name.substr(base.size(), name.size() - base.size() - kEnd.size());
    uint64_t pid = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9' || pid >= (uint64_t{1} << 40)) return;
      pid = pid * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!process_running(pid)) gone.emplace_back(name);
  });
  for (const std::string& name : gone) {
    ::unlink((slash == std::string::npos ? name : dir + name).c_str());
  }
}

}  // namespace

SysError try_dot_lock(const std::string& lock, bool& taken, uint64_t& dead_holder) {
  taken = false;
  dead_holder = 0;
  const std::string unique = lock + "." + std::to_string(getpid()) + ".pktdump";
  remove_leftovers(lock);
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
    const uint64_t holder = holder_of(lock);
    const bool dead = holder != 0 && !process_running(holder);
    if (!dead && std::time(nullptr) - st.st_mtime <= kStaleDotLockSeconds) break;
    if (dead) dead_holder = holder;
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
