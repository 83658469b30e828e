#include <windows.h>

#include "run/failure.h"
#include "run/os_error.h"

namespace pkt {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;
}  // namespace

// Windows' system error codes descend from the DOS ones and keep their
// numbers: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, and 19 to 31 the critical device
// errors that the run reports as 150 plus the device's code (19 write
// protect -> 150 ... 31 general failure -> 162), as DOS programs did.
// The codes Windows added since are carried to the nearest DOS meaning, so
// that the exit statuses README.md tables hold on Windows as on POSIX:
//   - names the file system cannot take (invalid name, bad path name, name
//     too long, invalid drive, a file where a directory should be, a
//     network path that is not there): 3, path not found, as DOS answers a
//     path it cannot follow;
//   - sharing and lock violations, a file being deleted, a network access
//     refused, a file that cannot be made: 5, access denied;
//   - a full disk or quota: 101, a write that falls short;
//   - no medium in the drive, a device that is gone: 152, drive not ready;
//   - an input/output error of the device: 161 on a read, 160 on a write,
//     162 otherwise (as EIO on POSIX);
//   - everything else: 162, general failure (as the POSIX side does).
int os_error(int err, FileOp op) {
  switch (static_cast<DWORD>(err)) {
    case ERROR_FILE_NOT_FOUND:
      return 2;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return 3;
    case ERROR_TOO_MANY_OPEN_FILES:
      return 4;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:
      return 5;
    case ERROR_INVALID_HANDLE:
      return 6;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return kShortWrite;  // a full disk is a write that falls short
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEV_NOT_EXIST:
      return 152;  // drive not ready
    case ERROR_IO_DEVICE:
      return op == FileOp::kRead ? 161 : op == FileOp::kWrite ? 160 : 162;
    default:
      // ERROR_WRITE_PROTECT (19) .. ERROR_GEN_FAILURE (31): 150 .. 162.
      if (err >= ERROR_WRITE_PROTECT && err <= ERROR_GEN_FAILURE) {
        return 150 + (err - ERROR_WRITE_PROTECT);
      }
      return 162;  // general failure
  }
}

}  // namespace pkt
