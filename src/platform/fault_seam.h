// The fault seam: in a build made with PKT_FAULT_SEAM (the test programs
// pktconv_faults and pktdump_faults, never the shipped ones), the file
// services, the directory services of directory.h (POSIX side) and the
// console write can be made to fail on demand, so that a test reaches every
// stop of the converter, also those no real disk can be made to produce
// when wanted (a failed seek, size, lock, close or flush, a read error).
//
// The environment variable PKT_FAULT names an operation to fail, or up to
// four separated by ";":
//
//     PKT_FAULT="KIND N ERROR [KEEP]"
//
// KIND is one of open, create, id, lock, size, seek, read, write, truncate,
// flush, close, rename, mkdir, console (a write to standard error); N counts the operations of
// that kind from 1, the one that fails; ERROR is EIO, EACCES, ENOSPC,
// EROFS, ENXIO, EMFILE, ENOENT, ENOTDIR, EBADF (on Windows the system's
// code of the same meaning), or `short` for a read or a write: a file
// that ends there, a write the system takes less of and says nothing.
// KEEP, for a read or a write, is how many of the bytes asked for go
// through before the fault (0 when it is missing). Every other operation
// is made as usual.
//
// In any other build the seam is compiled out: each service's hook is a
// constant no failure that the compiler removes, so the shipped program's
// code is what it would be without it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/sys_error.h"

namespace pkt {

#ifdef PKT_FAULT_SEAM
inline constexpr bool kFaultSeam = true;
#else
inline constexpr bool kFaultSeam = false;
#endif

enum class FileOp : uint8_t {
  kOpen,
  kCreate,
  kId,
  kLock,
  kSize,
  kSeek,
  kRead,
  kWrite,
  kTruncate,
  kFlush,
  kClose,
  kRename,  // a file put in place under another name
  kMkdir,   // a directory made
  kConsole,
};

// The fault the seam makes of one operation: none, or a system code (0
// with `short`) and the bytes let through before it.
struct InjectedFault {
  bool due = false;
  int code = 0;
  size_t keep = 0;
  explicit operator bool() const { return due; }

  // The bytes of n that the read or write makes before it fails.
  size_t kept(size_t n) const { return std::min(n, keep); }
  // What the read or write returns once those bytes are made (`made` is
  // how that went): the fault's error; with `short`, a write that falls
  // short, a read that ends as at the end of the file.
  SysError after(const SysError& made, SysOp op) const {
    if (made) return made;
    if (code != 0) return sys_error(code, op);
    return op == SysOp::kWrite ? fault_of(Fault::kShortWrite) : SysError{};
  }
};

// Counts the operation and tells whether it is the one to fail. Defined
// only in a build with the seam: a build without it never calls it.
InjectedFault injected_fault(FileOp op);

// The failure the seam makes of an operation that moves no bytes, told as
// the system's code would be for `op`. A read or a write checks
// injected_fault() itself, and makes the bytes kept through itself again.
inline SysError seam_fault(FileOp kind, SysOp op) {
  if constexpr (kFaultSeam) {
    if (const InjectedFault f = injected_fault(kind)) return sys_error(f.code, op);
  }
  return {};
}

}  // namespace pkt
