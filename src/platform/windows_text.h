// UTF-8 <-> UTF-16 for the Windows side of the platform layer. Only the
// *_windows.cc files include it.
//
// The Windows build speaks to the system through its wide-character (W)
// functions: everything above the platform layer keeps names as UTF-8
// bytes, as on POSIX, and a name reaches the file system unchanged whatever
// the ANSI code page of the machine (the ANSI functions would turn letters
// outside that code page into '?', and open the wrong file or none).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace pkt {

inline std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                              nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n);
  return out;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace pkt
