// The file services on Windows, through the wide-character functions (see
// windows_text.h). Files are shared for reading and writing with other
// processes, as a POSIX descriptor is, and opened without
// FILE_FLAG_BACKUP_SEMANTICS, so that opening a directory is refused with
// ERROR_ACCESS_DENIED (5), as DOS refuses it.
#include <windows.h>

#include <algorithm>

#include "run/failure.h"
#include "run/file_io.h"
#include "run/os_error.h"
#include "run/windows_text.h"

namespace pkt {

namespace {

HANDLE handle_of(const File& f) { return static_cast<HANDLE>(f.handle); }

constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int last_error(FileOp op) { return os_error(static_cast<int>(GetLastError()), op); }

// Should a directory open all the same (a file system that lets it), it is
// refused with 5 here, as the POSIX side does after fstat.
int refuse_directory(File& f) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle_of(f)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle_of(f), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return 0;
  }
  CloseHandle(handle_of(f));
  f.handle = nullptr;
  return 5;
}

int open_named(const std::string& name, DWORD access, DWORD disposition,
               FileOp op, File& f) {
  HANDLE h = CreateFileW(widen(name).c_str(), access, kShare, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error(op);
  f.handle = h;
  return refuse_directory(f);
}

int position(const File& f, int64_t& at) {
  LARGE_INTEGER zero = {}, now = {};
  if (!SetFilePointerEx(handle_of(f), zero, &now, FILE_CURRENT)) {
    return last_error(FileOp::kOther);
  }
  at = now.QuadPart;
  return 0;
}

}  // namespace

int open_existing(const std::string& name, bool writable, File& f) {
  DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  return open_named(name, access, OPEN_EXISTING, FileOp::kOpen, f);
}

int create_file(const std::string& name, File& f) {
  // OPEN_ALWAYS, not CREATE_ALWAYS: the name was just found missing, and
  // should a file have appeared since, appending to it loses nothing where
  // truncating would (as on POSIX).
  return open_named(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FileOp::kCreate, f);
}

int file_size(const File& f, int64_t& size) {
  LARGE_INTEGER s = {};
  if (!GetFileSizeEx(handle_of(f), &s)) return last_error(FileOp::kOther);
  size = s.QuadPart;
  return 0;
}

int seek_to(const File& f, int64_t offset) {
  LARGE_INTEGER to = {};
  to.QuadPart = offset;
  if (!SetFilePointerEx(handle_of(f), to, nullptr, FILE_BEGIN)) {
    return last_error(FileOp::kOther);
  }
  return 0;
}

int read_exact(const File& f, uint8_t* data, size_t n) {
  size_t got = 0;
  while (got < n) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    DWORD r = 0;
    if (!ReadFile(handle_of(f), data + got, want, &r, nullptr)) {
      DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) return kShortRead;
      return os_error(static_cast<int>(e), FileOp::kRead);
    }
    if (r == 0) return kShortRead;
    got += r;
  }
  return 0;
}

// A read at an offset moves a Windows handle's position (an OVERLAPPED
// offset on a synchronous handle leaves it after the bytes read), so the
// position is taken before and put back after, as pread leaves it alone.
int read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n,
                 size_t& got) {
  got = 0;
  int64_t was = 0;
  if (int err = position(f, was)) return err;
  int err = seek_to(f, offset);
  while (!err && got < n) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    DWORD r = 0;
    if (!ReadFile(handle_of(f), data + got, want, &r, nullptr)) {
      DWORD e = GetLastError();
      if (e != ERROR_HANDLE_EOF) err = os_error(static_cast<int>(e), FileOp::kRead);
      break;
    }
    if (r == 0) break;
    got += r;
  }
  int back = seek_to(f, was);
  return err ? err : back;
}

int write_exact(const File& f, const uint8_t* data, size_t n) {
  size_t put = 0;
  while (put < n) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(n - put, 1u << 30));
    DWORD w = 0;
    if (!WriteFile(handle_of(f), data + put, want, &w, nullptr)) {
      return last_error(FileOp::kWrite);
    }
    if (w == 0) return kShortWrite;
    put += w;
  }
  return 0;
}

int close_file(File& f) {
  HANDLE h = handle_of(f);
  f.handle = nullptr;
  if (!CloseHandle(h)) return last_error(FileOp::kOther);
  return 0;
}

}  // namespace pkt
