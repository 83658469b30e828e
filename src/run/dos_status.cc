#include "run/dos_status.h"

namespace pkt {

int dos_status(const SysError& e) {
  switch (e.fault) {
    case Fault::kNone:
      return 0;
    case Fault::kNotFound:
      return 2;
    case Fault::kPathNotFound:
      return 3;
    case Fault::kTooManyOpen:
      return 4;
    case Fault::kAccessDenied:
    case Fault::kIsDirectory:
    case Fault::kNotRegular:
      return 5;
    case Fault::kBadHandle:
      return 6;
    case Fault::kShortRead:
      return kShortRead;
    case Fault::kDiskFull:  // a full disk is a write that falls short
    case Fault::kShortWrite:
      return kShortWrite;
    case Fault::kDevice:
      return 150 + e.device;
    case Fault::kExists:
      // The converter makes no file that must be new; met anyway, it is
      // the general failure any unforeseen code is.
      break;
  }
  return 150 + static_cast<int>(DeviceError::kGeneralFailure);
}

}  // namespace pkt
