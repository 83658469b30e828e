#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory.h"

namespace pkt {

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
}

int NewFile::create(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  return fd_ < 0 ? errno : 0;
}

int NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int NewFile::sync() { return ::fsync(fd_) != 0 ? errno : 0; }

int NewFile::close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) != 0 ? errno : 0;
}

int make_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return 0;
  const int err = errno;
  struct stat st;
  if (err == EEXIST && ::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return err;
}

int path_exists(const std::string& path, bool& exists) {
  struct stat st;
  exists = ::stat(path.c_str(), &st) == 0;
  return exists || errno == ENOENT ? 0 : errno;
}

// link() fails rather than replace, where rename() would replace.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  return remove_file(from);
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) != 0 ? errno : 0; }

int sync_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fsync(fd) != 0 ? errno : 0;
  ::close(fd);
  return err;
}

}  // namespace pkt
