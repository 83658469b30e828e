#include <windows.h>

#include "platform/base_path.h"
#include "platform/windows_text.h"

namespace pkt {

namespace {

// The current drive: the letter of the current directory. A current
// directory that is not on a drive letter (a UNC path, \\server\share) has
// none; drive C is taken then, and docs/windows.md asks for a drive letter.
char current_drive() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buf);
  if (n >= 2 && n <= MAX_PATH && buf[1] == L':' && buf[0] < 128) {
    return static_cast<char>(buf[0]);
  }
  return 'C';
}

// A drive's current directory, as Windows keeps it for each drive (the
// current one's is the current directory, another's comes from the
// environment and is its root when none was set).
std::optional<std::string> drive_directory(char drive) {
  const wchar_t drive_only[3] = {static_cast<wchar_t>(drive), L':', L'\0'};
  DWORD n = GetFullPathNameW(drive_only, 0, nullptr, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(drive_only, n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return std::nullopt;
  full.resize(n);
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return std::nullopt;
  std::string dir = narrow(std::wstring_view(full).substr(3));
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace

std::string base_path_of_argument(std::string_view arg) {
  return form_dos_base_path(arg, current_drive(), drive_directory);
}

}  // namespace pkt
