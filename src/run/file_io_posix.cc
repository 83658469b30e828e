/*
 * POSIX file services over raw descriptors. The open, read and write loops retry calls a signal
 * interrupts, and errno becomes the run's error number through os_error. An early end of file
 * gives 100, a write that stores nothing 101, and opening refuses directories.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "run/failure.h"
#include "run/file_io.h"
#include "run/os_error.h"

namespace pkt {

namespace {

// Closes and forgets a descriptor that names a directory, so callers get 5 without holding it
// open.
int refuse_directory(File& f) {
  struct stat st;
  if (fstat(f.fd, &st) != 0) return os_error(errno, FileOp::kOther);
  if (S_ISDIR(st.st_mode)) {
    close(f.fd);
    f.fd = -1;
    return 5;
  }
  return 0;
}

}  // namespace

int open_existing(const std::string& name, bool writable, File& f) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of any program this process starts.
    fd = open(name.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno, FileOp::kOpen);
  f.fd = fd;
  return refuse_directory(f);
}

int create_file(const std::string& name, File& f) {
  // No O_TRUNC: the name was just found missing, and should a file have
  // appeared since, appending to it loses nothing where truncating would.
  int fd;
  do {
    fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os_error(errno, FileOp::kCreate);
  f.fd = fd;
  return refuse_directory(f);
}

int file_size(const File& f, int64_t& size) {
  struct stat st;
  if (fstat(f.fd, &st) != 0) return os_error(errno, FileOp::kOther);
  size = st.st_size;
  return 0;
}

int seek_to(const File& f, int64_t offset) {
  if (lseek(f.fd, offset, SEEK_SET) < 0) return os_error(errno, FileOp::kOther);
  return 0;
}

int read_exact(const File& f, uint8_t* data, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(f.fd, data + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return os_error(errno, FileOp::kRead);
    }
    // End of file before n bytes is a short read, 100.
    if (r == 0) return kShortRead;
    got += static_cast<size_t>(r);
  }
  return 0;
}

int read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n,
                 size_t& got) {
  got = 0;
  while (got < n) {
    // pread leaves the file position alone, so the offset advances by hand with got.
    ssize_t r = pread(f.fd, data + got, n - got, offset + static_cast<int64_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return os_error(errno, FileOp::kRead);
    }
    // End of file ends the read with no error; the caller compares got with n.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return 0;
}

int write_exact(const File& f, const uint8_t* data, size_t n) {
  size_t put = 0;
  while (put < n) {
    ssize_t r = write(f.fd, data + put, n - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      return os_error(errno, FileOp::kWrite);
    }
    // A write that stores nothing would loop forever, so it counts as a short write.
    if (r == 0) return kShortWrite;
    put += static_cast<size_t>(r);
  }
  return 0;
}

int close_file(File& f) {
  int fd = f.fd;
  // The File is marked closed before close runs, so even a failed close never leaves it naming the
  // descriptor.
  f.fd = -1;
  // A close interrupted by a signal has still released the descriptor on
  // Linux; retrying it could close someone else's.
  if (close(fd) != 0 && errno != EINTR) return os_error(errno, FileOp::kOther);
  return 0;
}

}  // namespace pkt
