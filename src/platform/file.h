// Files, as both programs use them: opened or created by name, read at an
// offset, written at the current position, and closed by their owner. Each
// operation returns the failure it met, or no failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys_error.h"

namespace pkt {

// An open file. It closes itself when it goes (an early return on a failure
// leaks nothing); a close whose failure matters is made with close_file().
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept { take(other); }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~File() { release(); }

  bool is_open() const;

  // The system's descriptor on POSIX, its HANDLE on Windows (as void*, so
  // that no header above the platform layer needs <windows.h>).
#ifdef _WIN32
  void* handle = nullptr;
#else
  int fd = -1;
#endif

 private:
  void take(File& other);
  void release();
};

enum class Access : uint8_t {
  // Read only, and only a regular file: what is read is a packet, and a
  // FIFO, a device or a socket (kNotRegular) holds none. A FIFO with no
  // writer is refused at once rather than waited on.
  kReadRegular,
  // Read and write, whatever the file is: a device such as /dev/null takes
  // the writes as it will.
  kReadWrite,
};

// The existence test done before each file is opened. A name exists when a
// directory entry of any type has it. When the exact name is missing, an
// entry of the same directory whose name equals it ignoring ASCII letter
// case is taken (the smallest in byte order if there are several), since
// packets copied from DOS media arrive as OLD.PTO or old.pto alike.
// Returns the name to open, or an empty string when nothing matches.
std::string find_existing(const std::string& name);

// Opens an existing file. A directory is refused (kIsDirectory), as DOS
// refuses to open one.
SysError open_existing(const std::string& name, Access access, File& f);
// Creates a missing file, empty, for reading and writing.
SysError create_file(const std::string& name, File& f);
SysError file_size(const File& f, int64_t& size);
SysError seek_to(const File& f, int64_t offset);
// Reads up to n bytes at `offset`, fewer only at the end of the file; `got`
// tells how many arrived, also when an error cut the read short. On Windows
// it moves the file's position: files read at offsets are not written.
SysError read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n, size_t& got);
// Reads exactly n bytes at `offset`; kShortRead when the file ends first.
inline SysError read_exact_at(const File& f, int64_t offset, uint8_t* data, size_t n) {
  size_t got = 0;
  if (SysError e = read_at_most(f, offset, data, n, got)) return e;
  return got < n ? fault_of(Fault::kShortRead) : SysError{};
}
// Writes all n bytes at the current position; kShortWrite when the system
// takes fewer and says nothing.
SysError write_all(const File& f, const uint8_t* data, size_t n);
// Cuts the file to its first `size` bytes and leaves its position there.
SysError truncate_file(const File& f, int64_t size);
// Has what was written to `f` reach stable storage. A file that cannot be
// flushed by its nature (a device such as /dev/null) is no failure.
SysError flush_file(const File& f);
// Has the system start writing the file's cached bytes to the disk now,
// without waiting for them, so that a later flush_file() finds less left to
// wait for. Only a hint: where the system has no such call it does
// nothing, and a failure to write is flush_file()'s to report.
void start_writeback(const File& f);

// What tells one file from another, whatever names lead to it: the device
// and inode number on POSIX, the volume serial number and file index on
// Windows.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
SysError file_id(const File& f, FileId& id);

// Takes the exclusive lock of `f` without waiting: `taken` tells whether
// it was free. It is held until the file is closed, and binds only those
// who take it too: readers go on reading.
SysError try_lock_exclusive(const File& f, bool& taken);
// Whether another holds the exclusive lock of `f` that try_lock_exclusive
// takes: a shared lock is tried without waiting and, when had, let go at
// once. A reader asks it to learn whether a writer is at work on the file.
SysError held_exclusively(const File& f, bool& held);
// Takes the record lock of the whole file for writing without waiting, as
// mail programs lock an mbox (fcntl F_SETLK; they wait with F_SETLKW, which
// no interrupt could end). Held until the process closes any descriptor of
// the file. Windows has no such lock apart from try_lock_exclusive's: there
// it is taken at once.
SysError try_lock_records(const File& f, bool& taken);
// Sets the file's modification time, in seconds since 1970 (UTC).
SysError set_modified_time(const File& f, int64_t seconds);
SysError close_file(File& f);

}  // namespace pkt
