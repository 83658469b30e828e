// The file services on Windows, through the wide-character functions (see
// windows_text.h). Files are shared for reading, writing and deletion with
// other processes, as a POSIX descriptor is, so that pktdump can read a
// packet that a converter is still appending to.
#include <windows.h>

#include <algorithm>

#include "platform/fault_seam.h"
#include "platform/file.h"
#include "platform/windows_text.h"

namespace pkt {

namespace {

HANDLE handle_of(const File& f) { return static_cast<HANDLE>(f.handle); }

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

SysError last_error(SysOp op) { return sys_error(static_cast<int>(GetLastError()), op); }

bool is_directory(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opened without FILE_FLAG_BACKUP_SEMANTICS, a directory is refused with
// ERROR_ACCESS_DENIED; it is told as a directory, as on POSIX.
SysError open_named(const std::string& name, DWORD access, DWORD disposition, SysOp op,
                    File& f) {
  const std::wstring wide = widen(name);
  HANDLE h = CreateFileW(wide.c_str(), access, kShare, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SysError e = last_error(op);
    if (e.fault == Fault::kAccessDenied && is_directory(wide)) e.fault = Fault::kIsDirectory;
    return e;
  }
  f = File();
  f.handle = h;
  return {};
}

}  // namespace

bool File::is_open() const { return handle != nullptr; }

void File::take(File& other) {
  handle = other.handle;
  other.handle = nullptr;
}

void File::release() {
  if (handle) CloseHandle(handle_of(*this));
  handle = nullptr;
}

// Windows' file systems take names regardless of letter case, so the exact
// name is all there is to test: an entry of any attributes (read-only,
// hidden, system, directory) counts. No wildcard is expanded: a name with
// '*' or '?' names no file (the open that would follow could not take it
// either), and the run then creates or reports the name as given.
std::string find_existing(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return {};
  if (GetFileAttributesW(widen(name).c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return name;
}

SysError open_existing(const std::string& name, Access access, File& f) {
  if (SysError e = seam_fault(FileOp::kOpen, SysOp::kOpen)) return e;
  if (access == Access::kReadWrite) {
    return open_named(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, SysOp::kOpen, f);
  }
  if (SysError e = open_named(name, GENERIC_READ, OPEN_EXISTING, SysOp::kOpen, f)) return e;
  // A pipe, a console or a device such as NUL is no regular file.
  if (GetFileType(handle_of(f)) != FILE_TYPE_DISK) {
    f = File();
    return fault_of(Fault::kNotRegular);
  }
  return {};
}

SysError create_file(const std::string& name, File& f) {
  if (SysError e = seam_fault(FileOp::kCreate, SysOp::kCreate)) return e;
  // OPEN_ALWAYS, not CREATE_ALWAYS: the name was just found missing, and
  // should a file have appeared since, appending to it loses nothing where
  // truncating would (as on POSIX).
  return open_named(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, SysOp::kCreate, f);
}

SysError file_size(const File& f, int64_t& size) {
  if (SysError e = seam_fault(FileOp::kSize, SysOp::kOther)) return e;
  LARGE_INTEGER s = {};
  if (!GetFileSizeEx(handle_of(f), &s)) return last_error(SysOp::kOther);
  size = s.QuadPart;
  return {};
}

// Windows writes its cache back on its own schedule; FlushFileBuffers
// alone waits for it.
void start_writeback(const File&) {}

SysError flush_file(const File& f) {
  if (SysError e = seam_fault(FileOp::kFlush, SysOp::kWrite)) return e;
  if (FlushFileBuffers(handle_of(f))) return {};
  // A device such as NUL or a console has no buffers to flush.
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_HANDLE) return {};
  return sys_error(static_cast<int>(code), SysOp::kWrite);
}

SysError file_id(const File& f, FileId& id) {
  if (SysError e = seam_fault(FileOp::kId, SysOp::kOther)) return e;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle_of(f), &info)) return last_error(SysOp::kOther);
  id = {info.dwVolumeSerialNumber,
        static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return {};
}

SysError seek_to(const File& f, int64_t offset) {
  if (SysError e = seam_fault(FileOp::kSeek, SysOp::kOther)) return e;
  LARGE_INTEGER to = {};
  to.QuadPart = offset;
  if (!SetFilePointerEx(handle_of(f), to, nullptr, FILE_BEGIN)) return last_error(SysOp::kOther);
  return {};
}

SysError truncate_file(const File& f, int64_t size) {
  if (SysError e = seam_fault(FileOp::kTruncate, SysOp::kWrite)) return e;
  if (SysError e = seek_to(f, size)) return e;
  if (!SetEndOfFile(handle_of(f))) return last_error(SysOp::kWrite);
  return {};
}

// The offset goes in an OVERLAPPED, as pread takes it; on a synchronous
// handle that leaves the position after the bytes read.
SysError read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n, size_t& got) {
  if constexpr (kFaultSeam) {
    if (const InjectedFault fault = injected_fault(FileOp::kRead)) {
      return fault.after(read_at_most(f, offset, data, fault.kept(n), got), SysOp::kRead);
    }
  }
  got = 0;
  while (got < n) {
    const uint64_t at = static_cast<uint64_t>(offset) + got;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    DWORD r = 0;
    if (!ReadFile(handle_of(f), data + got, want, &r, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error(SysOp::kRead);
    }
    if (r == 0) break;
    got += r;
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
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - put, 1u << 30));
    DWORD w = 0;
    if (!WriteFile(handle_of(f), data + put, want, &w, nullptr)) return last_error(SysOp::kWrite);
    if (w == 0) return fault_of(Fault::kShortWrite);
    put += w;
  }
  return {};
}

// A Windows lock is a range of bytes that no other handle may read or
// write, so the one byte locked lies far past any end a packet file can
// reach: readers of the file are never stopped by it.
namespace {

// The one byte both locks below lie on.
OVERLAPPED lock_place() {
  OVERLAPPED where = {};
  where.Offset = 0xFFFFFFFE;
  where.OffsetHigh = 0x7FFFFFFF;
  return where;
}

}  // namespace

SysError try_lock_exclusive(const File& f, bool& taken) {
  taken = false;
  if (SysError e = seam_fault(FileOp::kLock, SysOp::kOther)) return e;
  OVERLAPPED where = lock_place();
  if (LockFileEx(handle_of(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &where)) {
    taken = true;
    return {};
  }
  if (GetLastError() == ERROR_LOCK_VIOLATION) return {};
  return last_error(SysOp::kOther);
}

SysError held_exclusively(const File& f, bool& held) {
  held = false;
  OVERLAPPED where = lock_place();
  if (!LockFileEx(handle_of(f), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    if (GetLastError() != ERROR_LOCK_VIOLATION) return last_error(SysOp::kOther);
    held = true;
    return {};
  }
  where = lock_place();
  if (!UnlockFileEx(handle_of(f), 0, 1, 0, &where)) return last_error(SysOp::kOther);
  return {};
}

SysError try_lock_records(const File&, bool& taken) {
  taken = true;
  return {};
}

SysError set_modified_time(const File& f, int64_t seconds) {
  // FILETIME counts 100-nanosecond steps from 1601.
  constexpr int64_t kFrom1601 = 11644473600;
  const auto ticks = static_cast<uint64_t>((seconds + kFrom1601) * 10000000);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return SetFileTime(handle_of(f), nullptr, nullptr, &t) ? SysError{} : last_error(SysOp::kOther);
}

SysError close_file(File& f) {
  HANDLE h = handle_of(f);
  f.handle = nullptr;
  // A close the seam fails still lets the handle go, as CloseHandle does.
  if (SysError e = seam_fault(FileOp::kClose, SysOp::kOther)) {
    CloseHandle(h);
    return e;
  }
  if (!CloseHandle(h)) return last_error(SysOp::kOther);
  return {};
}

}  // namespace pkt
