#include <windows.h>

#include "platform/dot_lock.h"
#include "platform/windows_text.h"

namespace pkt {

namespace {

SysError last_error(SysOp op) { return sys_error(static_cast<int>(GetLastError()), op); }

uint64_t ticks(const FILETIME& t) {
  return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

}  // namespace

// The lock made here holds no process number: only its age tells it stale.
SysError try_dot_lock(const std::string& lock, bool& taken, uint64_t& dead_holder) {
  taken = false;
  dead_holder = 0;
  const std::wstring name = widen(lock);
  // Once more at once when the lock in the way is gone, or was stale and
  // has been removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      taken = true;
      return {};
    }
    const SysError err = last_error(SysOp::kCreate);
    if (err.fault != Fault::kExists) return err;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) continue;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100-nanosecond steps.
    if (ticks(now) - ticks(data.ftLastWriteTime) <=
        static_cast<uint64_t>(kStaleDotLockSeconds) * 10000000) {
      return {};
    }
    DeleteFileW(name.c_str());
  }
  return {};
}

SysError touch_dot_lock(const std::string& lock) {
  HANDLE h = CreateFileW(widen(lock).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error(SysOp::kOpen);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const bool set = SetFileTime(h, nullptr, nullptr, &now);
  const SysError err = set ? SysError{} : last_error(SysOp::kOther);
  CloseHandle(h);
  return err;
}

SysError remove_dot_lock(const std::string& lock) {
  return DeleteFileW(widen(lock).c_str()) ? SysError{} : last_error(SysOp::kOther);
}

}  // namespace pkt
