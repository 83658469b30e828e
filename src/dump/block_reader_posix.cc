/*
 * POSIX side of BlockReader: open_reader opens the packet read-only, refuses a directory, and
 * stores path, descriptor and size with no block held; read_at reads at an offset without using a
 * file position.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dump/block_reader.h"

namespace pkt {

BlockReader::~BlockReader() {
  if (fd >= 0) close(fd);
}

int open_reader(const std::string& path, BlockReader& r) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  }
  if (err) {
    close(fd);
    return err;
  }
  r.path = path;
  r.fd = fd;
  r.size = st.st_size;
  r.block_start = 0;
  r.block_bytes = 0;
  return 0;
}

int read_at(const BlockReader& r, int64_t offset, uint8_t* data, size_t n, size_t& got) {
  got = 0;
  while (got < n) {
    // pread may return fewer bytes than asked, so the loop asks for the rest; a zero return (end
    // of file) leaves got short and reports no error.
    const ssize_t k = pread(r.fd, data + got, n - got, offset + static_cast<int64_t>(got));
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (k == 0) break;
    got += static_cast<size_t>(k);
  }
  return 0;
}

}  // namespace pkt
