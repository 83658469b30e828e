/*
 * Splits the wide command line with CommandLineToArgvW, skips the program's name and converts each
 * argument to UTF-8.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/args.h"
#include "platform/windows_text.h"

namespace pkt {

std::vector<std::string> command_arguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  // A failed split gives no arguments.
  if (!wide) return args;
  for (int i = 1; i < n; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace pkt
