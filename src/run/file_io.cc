// File services built from the platform's own: the same on every system.
#include "run/failure.h"
#include "run/file_io.h"

namespace pkt {

int read_exact_at(const File& f, int64_t offset, uint8_t* data, size_t n) {
  size_t got = 0;
  if (int err = read_at_most(f, offset, data, n, got)) return err;
  return got < n ? kShortRead : 0;
}

}  // namespace pkt
