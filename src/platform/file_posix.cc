#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/fault_seam.h"
#include "platform/file.h"

namespace pkt {

namespace {

SysError last_error(SysOp op) { return sys_error(errno, op); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A directory is refused whatever the access; anything but a regular file
// when `regular_only`. A regular file then reads as usual: the open's
// O_NONBLOCK, there so that a FIFO could not hold it, is taken off.
SysError refuse_odd(File& f, bool regular_only) {
  struct stat st;
  if (fstat(f.fd, &st) != 0) return last_error(SysOp::kOther);
  const Fault refused = S_ISDIR(st.st_mode)                     ? Fault::kIsDirectory
                        : regular_only && !S_ISREG(st.st_mode) ? Fault::kNotRegular
                                                                : Fault::kNone;
  if (refused != Fault::kNone) {
    f = File();
    return fault_of(refused);
  }
  if (regular_only) {
    const int flags = fcntl(f.fd, F_GETFL);
    if (flags < 0 || fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      const SysError e = last_error(SysOp::kOther);
      f = File();
      return e;
    }
  }
  return {};
}

SysError open_named(const std::string& name, int flags, SysOp op, bool regular_only,
                    File& f) {
  if (regular_only) flags |= O_NONBLOCK;
  int fd;
  do {
    fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // A socket cannot be opened at all: ENXIO, like a device with nothing
  // behind it. Neither is a regular file.
  if (fd < 0 && regular_only && errno == ENXIO) return fault_of(Fault::kNotRegular);
  if (fd < 0) return last_error(op);
  f = File();
  f.fd = fd;
  return refuse_odd(f, regular_only);
}

}  // namespace

bool File::is_open() const { return fd >= 0; }

void File::take(File& other) {
  fd = other.fd;
  other.fd = -1;
}

void File::release() {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string find_existing(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) return name;

  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string_view base = std::string_view(name).substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (const dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (equal_ignoring_case(entry, base) && (best.empty() || entry < best)) {
      best = entry;
    }
  }
  closedir(d);
  if (best.empty()) return {};
  return dir == "." && slash == std::string::npos ? best : dir + best;
}

SysError open_existing(const std::string& name, Access access, File& f) {
  if (SysError e = seam_fault(FileOp::kOpen, SysOp::kOpen)) return e;
  const bool regular_only = access == Access::kReadRegular;
  return open_named(name, regular_only ? O_RDONLY : O_RDWR, SysOp::kOpen, regular_only, f);
}

SysError create_file(const std::string& name, File& f) {
  if (SysError e = seam_fault(FileOp::kCreate, SysOp::kCreate)) return e;
  // No O_TRUNC: the name was just found missing, and should a file have
  // appeared since, appending to it loses nothing where truncating would.
  return open_named(name, O_RDWR | O_CREAT, SysOp::kCreate, false, f);
}

SysError file_size(const File& f, int64_t& size) {
  if (SysError e = seam_fault(FileOp::kSize, SysOp::kOther)) return e;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return last_error(SysOp::kOther);
  size = st.st_size;
  return {};
}

void start_writeback(const File& f) {
#ifdef __linux__
  sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)f;
#endif
}

SysError flush_file(const File& f) {
  if (SysError e = seam_fault(FileOp::kFlush, SysOp::kWrite)) return e;
  int r;
  do {
    r = fdatasync(f.fd);
  } while (r != 0 && errno == EINTR);
  // EINVAL, EROFS: a file of a kind that is not synchronized.
  if (r != 0 && errno != EINVAL && errno != EROFS) return last_error(SysOp::kWrite);
  return {};
}

SysError file_id(const File& f, FileId& id) {
  if (SysError e = seam_fault(FileOp::kId, SysOp::kOther)) return e;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return last_error(SysOp::kOther);
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

SysError seek_to(const File& f, int64_t offset) {
  if (SysError e = seam_fault(FileOp::kSeek, SysOp::kOther)) return e;
  if (lseek(f.fd, offset, SEEK_SET) < 0) return last_error(SysOp::kOther);
  return {};
}

SysError truncate_file(const File& f, int64_t size) {
  if (SysError e = seam_fault(FileOp::kTruncate, SysOp::kWrite)) return e;
  int r;
  do {
    r = ftruncate(f.fd, size);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return last_error(SysOp::kWrite);
  return seek_to(f, size);
}

SysError read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n, size_t& got) {
  if constexpr (kFaultSeam) {
    if (const InjectedFault fault = injected_fault(FileOp::kRead)) {
      return fault.after(read_at_most(f, offset, data, fault.kept(n), got), SysOp::kRead);
    }
  }
  got = 0;
  while (got < n) {
    ssize_t r = pread(f.fd, data + got, n - got, offset + static_cast<int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return last_error(SysOp::kRead);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return {};
}

SysError write_all(const File& f, const uint8_t* data, size_t n) {
  if constexpr (kFaultSeam) {
    if (const InjectedFault fault = injected_fault(FileOp::kWrite)) {
      return fault.after(write_all(f, data, fault.kept(n)), SysOp::kWrite);
    }
  }
  size_t put = 0;
  while (put < n) {
    ssize_t r = write(f.fd, data + put, n - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      return last_error(SysOp::kWrite);
    }
    if (r == 0) return fault_of(Fault::kShortWrite);
    put += static_cast<size_t>(r);
  }
  return {};
}

// flock, not fcntl's record locks: those the process loses as soon as it
// closes any descriptor of the same file.
SysError try_lock_exclusive(const File& f, bool& taken) {
  taken = false;
  if (SysError e = seam_fault(FileOp::kLock, SysOp::kOther)) return e;
  int r;
  do {
    r = flock(f.fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    taken = true;
    return {};
  }
  if (errno == EWOULDBLOCK) return {};
  return last_error(SysOp::kOther);
}

SysError held_exclusively(const File& f, bool& held) {
  held = false;
  int r;
  do {
    r = flock(f.fd, LOCK_SH | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno != EWOULDBLOCK) return last_error(SysOp::kOther);
    held = true;
    return {};
  }
  if (flock(f.fd, LOCK_UN) != 0) return last_error(SysOp::kOther);
  return {};
}

SysError try_lock_records(const File& f, bool& taken) {
  taken = false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // from 0 to the end, however far it grows
  int r;
  do {
    r = fcntl(f.fd, F_SETLK, &lock);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    taken = true;
    return {};
  }
  if (errno == EACCES || errno == EAGAIN) return {};
  return last_error(SysOp::kOther);
}

SysError set_modified_time(const File& f, int64_t seconds) {
  // Access time left as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  return futimens(f.fd, times) != 0 ? last_error(SysOp::kOther) : SysError{};
}

SysError close_file(File& f) {
  int fd = f.fd;
  f.fd = -1;
  // A close the seam fails still lets the descriptor go, as close() does.
  if (SysError e = seam_fault(FileOp::kClose, SysOp::kOther)) {
    close(fd);
    return e;
  }
  // A close interrupted by a signal has still released the descriptor on
  // Linux; retrying it could close someone else's.
  if (close(fd) != 0 && errno != EINTR) return last_error(SysOp::kOther);
  return {};
}

}  // namespace pkt
