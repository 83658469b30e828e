#include <cerrno>

#include "run/failure.h"
#include "run/os_error.h"

namespace pkt {

int os_error(int err, FileOp op) {
  switch (err) {
    case ENOENT:
      // Creating fails with ENOENT only when the directory is missing.
      return op == FileOp::kCreate ? 3 : 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;  // write-protected disk
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;  // drive not ready
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kShortWrite;  // a full disk is a write that falls short
    case EIO:
      return op == FileOp::kRead ? 161 : op == FileOp::kWrite ? 160 : 162;
    default:
      return 162;  // general failure
  }
}

}  // namespace pkt
