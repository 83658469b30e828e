/*
 * Builds the code page 437 table by passing each byte value alone through one iconv converter and
 * recording how many UTF-8 bytes came out; the converter is closed on every return after it opens.
 */
#include <iconv.h>

#include <cerrno>

#include "platform/cp437.h"

namespace pkt {

namespace {

iconv_t open_converter() {
  // glibc knows the code page by both names; other C libraries by either.
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP437");
  return cd;
}

}  // namespace

SysError load_cp437(Cp437& table) {
  iconv_t cd = open_converter();
  if (cd == reinterpret_cast<iconv_t>(-1)) return sys_error(errno, SysOp::kOther);
  for (unsigned b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char* in_at = &in;
    size_t in_left = 1;
    char* out_at = table.utf8[b].data();
    // Four output bytes at most per entry: a longer character makes iconv fail, ending the load
    // with its errno.
    size_t out_left = table.utf8[b].size();
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
      const int err = errno;
      iconv_close(cd);
      return sys_error(err, SysOp::kOther);
    }
    table.len[b] = static_cast<uint8_t>(table.utf8[b].size() - out_left);
  }
  iconv_close(cd);
  return {};
}

}  // namespace pkt
