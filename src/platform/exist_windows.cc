#include <windows.h>

#include "platform/exist.h"
#include "platform/windows_text.h"

namespace pkt {

// Windows' file systems take names regardless of letter case, so the exact
// name is all there is to test: an entry of any attributes (read-only,
// hidden, system, directory) counts. No wildcard is expanded: a name with
// '*' or '?' names no file (the open that would follow could not take it
// either), and the run then creates or reports the name as given.
std::string find_existing(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return {};
  if (GetFileAttributesW(widen(name).c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  return name;
}

}  // namespace pkt
