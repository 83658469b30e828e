/*
 * Gives a SysError's reason text. Faults made by fault_of carry no system code, so they get fixed
 * C-library wording; the others use system_error_text for their code.
 */
#include "platform/sys_error.h"

#include <cerrno>
#include <cstring>

namespace pkt {

std::string error_text(const SysError& e) {
  switch (e.fault) {
    case Fault::kNotFound:
      // A code of 0 means fault_of made it. A kNotFound from a real code falls through to that
      // code's own text.
      if (e.code == 0) return std::strerror(ENOENT);
      break;
    case Fault::kIsDirectory:
      return std::strerror(EISDIR);
    case Fault::kExists:
      return std::strerror(EEXIST);
    case Fault::kNotRegular:
      return "Not a regular file";
    case Fault::kShortRead:
      return "Unexpected end of file";
    case Fault::kShortWrite:
      return std::strerror(ENOSPC);
    default:
      break;
  }
  return system_error_text(e.code);
}

}  // namespace pkt
