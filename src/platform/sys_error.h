// A failed service of the system, told the same way on every system. The
// converter turns it into the DOS error number its run stops with, pktdump
// into the reason it gives; neither needs to know the system's own codes.
#pragma once

#include <cstdint>
#include <string>

namespace pkt {

enum class Fault : uint8_t {
  kNone = 0,
  kNotFound,      // no such file
  kPathNotFound,  // a directory on the way is missing, or the name cannot be taken
  kTooManyOpen,   // the process or the system has no file left to open
  kAccessDenied,  // no permission, the file in use or locked
  kIsDirectory,   // a directory where a file is expected
  kExists,        // a file that must be new is there already
  kNotRegular,    // a FIFO, device or socket where a file is expected
  kBadHandle,
  kDiskFull,      // no space, quota or file size limit: the write fell short
  kShortRead,     // the file ended before the bytes asked for
  kShortWrite,    // a write stored less than it was given
  kDevice,        // a critical device error: SysError::device says which
};

// The critical device errors as DOS numbered them; a run stops with 150
// plus the number.
enum class DeviceError : uint8_t {
  kWriteProtected = 0,
  kNotReady = 2,
  kWriteFault = 10,
  kReadFault = 11,
  kGeneralFailure = 12,
};

struct SysError {
  Fault fault = Fault::kNone;
  uint8_t device = 0;  // with kDevice: 0 .. 12, DeviceError and the numbers between
  int code = 0;        // the system's own number, for the reason text

  explicit operator bool() const { return fault != Fault::kNone; }
};

// What a failed call was doing, where that changes how its code is read:
// a missing entry is a missing directory to a create, an input/output error
// a read or a write fault.
enum class SysOp : uint8_t { kOpen, kCreate, kRead, kWrite, kOther };

// The system's own code (errno on POSIX, GetLastError() on Windows) as a
// SysError.
SysError sys_error(int code, SysOp op);

inline SysError fault_of(Fault fault) { return {fault, 0, 0}; }

// The reason, as the C library words it on every system ("No such file or
// directory"), so that pktdump's messages read the same everywhere.
std::string error_text(const SysError& e);

// The C library's words for the system's own code (its side of error_text).
std::string system_error_text(int code);

}  // namespace pkt
