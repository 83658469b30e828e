#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace pkt {

namespace {

SysError last_error(SysOp op) { return sys_error(errno, op); }

SysError refuse_directory(File& f) {
  struct stat st;
  if (fstat(f.fd, &st) != 0) return last_error(SysOp::kOther);
  if (S_ISDIR(st.st_mode)) {
    f = File();
    return fault_of(Fault::kIsDirectory);
  }
  return {};
}

SysError open_named(const std::string& name, int flags, SysOp op, File& f) {
  int fd;
  do {
    fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error(op);
  f = File();
  f.fd = fd;
  return refuse_directory(f);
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

SysError open_existing(const std::string& name, Access access, File& f) {
  return open_named(name, access == Access::kReadWrite ? O_RDWR : O_RDONLY, SysOp::kOpen, f);
}

SysError create_file(const std::string& name, File& f) {
  // No O_TRUNC: the name was just found missing, and should a file have
  // appeared since, appending to it loses nothing where truncating would.
  return open_named(name, O_RDWR | O_CREAT, SysOp::kCreate, f);
}

SysError file_size(const File& f, int64_t& size) {
  struct stat st;
  if (fstat(f.fd, &st) != 0) return last_error(SysOp::kOther);
  size = st.st_size;
  return {};
}

SysError seek_to(const File& f, int64_t offset) {
  if (lseek(f.fd, offset, SEEK_SET) < 0) return last_error(SysOp::kOther);
  return {};
}

SysError read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n, size_t& got) {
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

SysError close_file(File& f) {
  int fd = f.fd;
  f.fd = -1;
  // A close interrupted by a signal has still released the descriptor on
  // Linux; retrying it could close someone else's.
  if (close(fd) != 0 && errno != EINTR) return last_error(SysOp::kOther);
  return {};
}

}  // namespace pkt
