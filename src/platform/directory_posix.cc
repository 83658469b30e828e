/*
 * POSIX side of the Maildir file services: each call maps to one or two system calls and turns
 * errno into a SysError tagged with the kind of operation. Most calls first ask the fault seam, so
 * a test build can fail them on demand. EINTR is retried only around open and the write-out.
 * Directories opened for syncing are held in a File.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/directory.h"
#include "platform/fault_seam.h"

namespace pkt {

namespace {

SysError last_error(SysOp op) { return sys_error(errno, op); }

}  // namespace

SysError create_new_file(const std::string& path, File& f) {
  // A fault planned for this kind of operation is returned before the system is touched.
  if (SysError e = seam_fault(FileOp::kCreate, SysOp::kCreate)) return e;
  int fd;
  do {
    // O_EXCL makes the open fail with EEXIST when any entry has the name, which becomes kExists.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error(SysOp::kCreate);
  f = File();
  f.fd = fd;
  return {};
}

// Linux writes a file's range out and waits for it without a flush of the
// disk's cache; what failed is told to the file's next waiter, this one.
SysError write_out_file(const File& f) {
  if (SysError e = seam_fault(FileOp::kFlush, SysOp::kWrite)) return e;
  int r;
  do {
#ifdef __linux__
    // Offset 0 with length 0 covers the whole file, however long.
    r = ::sync_file_range(f.fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
#else
    r = ::fsync(f.fd);
#endif
  } while (r != 0 && errno == EINTR);
  return r != 0 ? last_error(SysOp::kWrite) : SysError{};
}

SysError make_directory(const std::string& path) {
  if (SysError e = seam_fault(FileOp::kMkdir, SysOp::kCreate)) return e;
  if (::mkdir(path.c_str(), 0755) == 0) return {};
  const int err = errno;
  if (err != EEXIST) return sys_error(err, SysOp::kCreate);
  // The name is taken; by a directory, or a link to one, it is no failure.
  // A dangling or looping link takes it too: stat then tells why.
  struct stat st;
  // stat follows a link, so a link to a directory passes; a dangling one fails here with ENOENT.
  if (::stat(path.c_str(), &st) != 0) return last_error(SysOp::kOpen);
  return S_ISDIR(st.st_mode) ? SysError{} : sys_error(ENOTDIR, SysOp::kCreate);
}

SysError path_exists(const std::string& path, bool& exists) {
  struct stat st;
  exists = ::stat(path.c_str(), &st) == 0;
  // errno is read only when stat failed, since the condition stops at a true `exists`.
  return exists || errno == ENOENT ? SysError{} : last_error(SysOp::kOther);
}

SysError is_symbolic_link(const std::string& path, bool& link) {
  struct stat st;
  link = false;
  if (::lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? SysError{} : last_error(SysOp::kOther);
  }
  link = S_ISLNK(st.st_mode);
  return {};
}

// link() fails rather than replace, where rename() would replace.
SysError move_without_replacing(const std::string& from, const std::string& to) {
  if (SysError e = seam_fault(FileOp::kRename, SysOp::kCreate)) return e;
  // Between link and unlink both names lead to the file; when the unlink fails, it keeps both and
  // the error is returned.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error(SysOp::kCreate);
  return remove_file(from);
}

SysError remove_file(const std::string& path) {
  return ::unlink(path.c_str()) != 0 ? last_error(SysOp::kOther) : SysError{};
}

SysError replace_file(const std::string& from, const std::string& to) {
  if (SysError e = seam_fault(FileOp::kRename, SysOp::kCreate)) return e;
  return ::rename(from.c_str(), to.c_str()) != 0 ? last_error(SysOp::kCreate) : SysError{};
}

SysError sync_file_system(const std::string& path) {
  if (SysError e = seam_fault(FileOp::kFlush, SysOp::kWrite)) return e;
  File dir;
  dir.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!dir.is_open()) return last_error(SysOp::kOpen);
#ifdef __linux__
  return ::syncfs(dir.fd) != 0 ? last_error(SysOp::kWrite) : SysError{};
#else
  ::sync();
  return {};
#endif
}

SysError list_directory(const std::string& path,
                        const std::function<void(std::string_view name)>& each) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return last_error(SysOp::kOpen);
  // readdir returns null at the end and on failure alike; only errno, cleared before each call,
  // tells them apart.
  errno = 0;
  while (const struct dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") each(name);
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  return err ? sys_error(err, SysOp::kRead) : SysError{};
}

SysError sync_directory(const std::string& path) {
  if (SysError e = seam_fault(FileOp::kFlush, SysOp::kWrite)) return e;
  File dir;
  dir.fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!dir.is_open()) return last_error(SysOp::kOpen);
  return ::fsync(dir.fd) != 0 ? last_error(SysOp::kWrite) : SysError{};
}

uint64_t process_id() { return static_cast<uint64_t>(getpid()); }

// Signal 0 only asks; EPERM answers for a process of another user.
bool process_running(uint64_t id) {
  // Zero, or a number that would turn negative as a pid_t, would make kill address a process
  // group, so those count as not running.
  if (id == 0 || id > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

}  // namespace pkt
