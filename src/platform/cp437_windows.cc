// Windows has no iconv; its own tables for code page 437 give the same
// characters (bytes 0 to 31 and 127 the control characters, 128 to 255 the
// DOS letters, signs and box drawing).
#include <windows.h>

#include "platform/cp437.h"
#include "platform/windows_text.h"

namespace pkt {

SysError load_cp437(Cp437& table) {
  for (unsigned b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    wchar_t wide[2];
    const int n = MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &in, 1, wide, 2);
    const std::string utf8 = n > 0 ? narrow(std::wstring_view(wide, static_cast<size_t>(n)))
                                   : std::string();
    if (utf8.empty() || utf8.size() > table.utf8[b].size()) {
      return sys_error(static_cast<int>(GetLastError()), SysOp::kOther);
    }
    utf8.copy(table.utf8[b].data(), utf8.size());
    table.len[b] = static_cast<uint8_t>(utf8.size());
  }
  return {};
}

}  // namespace pkt
