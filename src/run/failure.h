// How a run stops. Every checked operation has its own location, shown in
// the stop message "Runtime error NNN at SSSS:OOOO." so that a user can tell
// which operation on which file failed. The segment names the file, the
// offset the operation; the manual page (man/pktconv.1) lists them all.
#pragma once

#include <cstdint>
#include <string>

#include "run/dos_status.h"

namespace pkt {

enum class Location : uint32_t {
  kNone = 0,
  // New pointer file (.PLP).
  kNewPointerOpen = 0x0001'0010,
  kNewPointerCreate = 0x0001'0011,
  kNewPointerSize = 0x0001'0012,
  kNewPointerSeek = 0x0001'0013,
  kNewPointerLock = 0x0001'0014,  // one run at a time appends to a packet
  kNewPointerWrite = 0x0001'0030,
  kNewPointerClose = 0x0001'0040,
  kNewPointerFlush = 0x0001'0041,
  // New body file (.PLD).
  kNewBodyOpen = 0x0002'0010,
  kNewBodyCreate = 0x0002'0011,
  kNewBodySize = 0x0002'0012,
  kNewBodySeek = 0x0002'0013,
  kNewBodyWrite = 0x0002'0030,
  kNewBodyClose = 0x0002'0040,
  kNewBodyFlush = 0x0002'0041,
  kNewBodyLimit = 0x0002'0050,  // a body past the 2 GiB a record can address
  // Old pointer file (.PTO).
  kOldPointerOpen = 0x0003'0010,
  kOldPointerSize = 0x0003'0012,
  kOldPointerRead = 0x0003'0020,
  kOldPointerClose = 0x0003'0040,
  // Old line file (.DTO).
  kOldLineOpen = 0x0004'0010,
  kOldLineRead = 0x0004'0020,
  kOldLineClose = 0x0004'0040,
  // Console.
  kConsoleWrite = 0x0005'0030,
  // Not a failure: the user interrupted the run (exit status 255, "^C").
  kUserInterrupt = 0xFFFF'FFFF,
};

struct Failure {
  int error = 0;  // 0: no failure
  Location where = Location::kNone;

  explicit operator bool() const { return error != 0; }
};

inline Failure fail_at(Location where, int error) {
  return error ? Failure{error, where} : Failure{};
}

inline Failure fail_at(Location where, const SysError& e) {
  return fail_at(where, dos_status(e));
}

// Exit status after a user interrupt; the run then shows "^C".
constexpr int kInterrupted = 255;

// "Runtime error NNN at SSSS:OOOO." and CR LF, the line a stop writes to
// standard output.
std::string stop_message(const Failure& f);

}  // namespace pkt
