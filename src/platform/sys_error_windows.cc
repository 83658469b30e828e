// Windows' system error codes descend from the DOS ones and keep their
// meaning: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, and 19 to 31 the critical device
// errors (19 write protect ... 31 general failure). The codes Windows added
// since are carried to the nearest DOS meaning, so that the exit statuses
// docs/guide.md tables hold on Windows as on POSIX:
//   - names the file system cannot take (invalid name, bad path name, name
//     too long, invalid drive, a file where a directory should be, a
//     network path that is not there): path not found, as DOS answers a
//     path it cannot follow;
//   - sharing and lock violations, a file being deleted, a network access
//     refused, a file that cannot be made: access denied;
//   - a full disk or quota: a full disk;
//   - no medium in the drive, a device that is gone: drive not ready;
//   - an input/output error of the device: a read fault on a read, a write
//     fault on a write, a general failure otherwise (as EIO on POSIX);
//   - everything else: general failure (as the POSIX side does).
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/sys_error.h"

namespace pkt {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// The errno number whose C library text names a Windows code, so that a
// reason reads "No such file or directory" on every system, not in
// Windows' own words.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the reading end of a pipe is closed
      return EPIPE;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

}  // namespace

SysError sys_error(int code, SysOp op) {
  auto is = [code](Fault f) { return SysError{f, 0, code}; };
  auto device = [code](int d) {
    return SysError{Fault::kDevice, static_cast<uint8_t>(d), code};
  };
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
      return is(Fault::kNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return is(Fault::kPathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES:
      return is(Fault::kTooManyOpen);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:
      return is(Fault::kAccessDenied);
    case ERROR_INVALID_HANDLE:
      return is(Fault::kBadHandle);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return is(Fault::kExists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kDiskQuotaExceeded:
      return is(Fault::kDiskFull);
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEV_NOT_EXIST:
      return device(static_cast<int>(DeviceError::kNotReady));
    case ERROR_IO_DEVICE:
      return device(static_cast<int>(op == SysOp::kRead    ? DeviceError::kReadFault
                                     : op == SysOp::kWrite ? DeviceError::kWriteFault
                                                           : DeviceError::kGeneralFailure));
    default:
      if (code >= ERROR_WRITE_PROTECT && code <= ERROR_GEN_FAILURE) {
        return device(code - ERROR_WRITE_PROTECT);
      }
      return device(static_cast<int>(DeviceError::kGeneralFailure));
  }
}

std::string system_error_text(int code) {
  return std::strerror(errno_of(static_cast<DWORD>(code)));
}

}  // namespace pkt
