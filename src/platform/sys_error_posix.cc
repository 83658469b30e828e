/*
 * Maps errno values to the Fault shared by every system and keeps the code for the reason text.
 * Errors of a device become kDevice with its DOS number. Any code not listed becomes a general
 * failure.
 */
#include <cerrno>
#include <cstring>

#include "platform/sys_error.h"

namespace pkt {

SysError sys_error(int code, SysOp op) {
  auto is = [code](Fault f) { return SysError{f, 0, code}; };
  auto device = [code](DeviceError d) {
    return SysError{Fault::kDevice, static_cast<uint8_t>(d), code};
  };
  switch (code) {
    case ENOENT:
      // Creating fails with ENOENT only when the directory is missing.
      return is(op == SysOp::kCreate ? Fault::kPathNotFound : Fault::kNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return is(Fault::kPathNotFound);
    case EMFILE:
    case ENFILE:
      return is(Fault::kTooManyOpen);
    case EACCES:
    case EPERM:
    case ETXTBSY:
      return is(Fault::kAccessDenied);
    case EISDIR:
      return is(Fault::kIsDirectory);
    case EEXIST:
      return is(Fault::kExists);
    case EBADF:
      return is(Fault::kBadHandle);
    case ENOSPC:
    case EDQUOT:
    // With SIGXFSZ ignored by guard_process, a write past the file size limit fails with EFBIG and
    // counts as a full disk.
    case EFBIG:
      return is(Fault::kDiskFull);
    case EROFS:
      return device(DeviceError::kWriteProtected);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return device(DeviceError::kNotReady);
    // The operation picks the number: a read gives 11, a write 10, anything else 12. So a read
    // fault stops a run with 161.
    case EIO:
      return device(op == SysOp::kRead    ? DeviceError::kReadFault
                    : op == SysOp::kWrite ? DeviceError::kWriteFault
                                          : DeviceError::kGeneralFailure);
    default:
      return device(DeviceError::kGeneralFailure);
  }
}

// The C library's own words for the errno.
std::string system_error_text(int code) { return std::strerror(code); }

}  // namespace pkt
