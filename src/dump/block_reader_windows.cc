// A packet file on Windows, through the wide-character functions (see
// run/windows_text.h). The file is shared for reading, writing and deletion,
// as a POSIX descriptor is, so pktdump can read a packet that a converter
// is still appending to.
#include <windows.h>

#include <algorithm>

#include "dump/block_reader.h"
#include "dump/windows_errno.h"
#include "run/windows_text.h"

namespace pkt {

BlockReader::~BlockReader() {
  if (handle) CloseHandle(static_cast<HANDLE>(handle));
}

int open_reader(const std::string& path, BlockReader& r) {
  const std::wstring name = widen(path);
  // Windows refuses to open a directory as a file with "access denied";
  // the reason given is what it is, as on POSIX.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return EISDIR;
  }
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return errno_of(GetLastError());
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(h, &size)) {
    const int err = errno_of(GetLastError());
    CloseHandle(h);
    return err;
  }
  r.path = path;
  r.handle = h;
  r.size = size.QuadPart;
  r.block_start = 0;
  r.block_bytes = 0;
  return 0;
}

// The offset goes in an OVERLAPPED, as pread takes it. It moves the
// handle's position too, which nothing here relies on.
int read_at(const BlockReader& r, int64_t offset, uint8_t* data, size_t n, size_t& got) {
  got = 0;
  while (got < n) {
    const uint64_t at = static_cast<uint64_t>(offset) + got;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    DWORD k = 0;
    if (!ReadFile(static_cast<HANDLE>(r.handle), data + got, want, &k, &where)) {
      const DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) break;
      return errno_of(e);
    }
    if (k == 0) break;
    got += k;
  }
  return 0;
}

}  // namespace pkt
