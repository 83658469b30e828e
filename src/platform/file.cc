// File services built from the platform's own: the same on every system.
#include "platform/file.h"

namespace pkt {

SysError read_exact_at(const File& f, int64_t offset, uint8_t* data, size_t n) {
  size_t got = 0;
  if (SysError e = read_at_most(f, offset, data, n, got)) return e;
  return got < n ? fault_of(Fault::kShortRead) : SysError{};
}

}  // namespace pkt
