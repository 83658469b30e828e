#include <process.h>

#include <cerrno>

#include "platform/run_program.h"
#include "platform/windows_text.h"

namespace pkt {

// The C runtime's spawn quotes nothing: arguments with blanks are quoted
// here. The program's output stays on the console it shares with pktdump.
SysError run_program(const std::vector<std::string>& args, bool& found, int& status) {
  found = false;
  status = 0;
  std::vector<std::wstring> wide;
  for (const std::string& a : args) {
    wide.push_back(a.find(' ') == std::string::npos ? widen(a) : L"\"" + widen(a) + L"\"");
  }
  std::vector<const wchar_t*> argv;
  for (const std::wstring& w : wide) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  const intptr_t rc = _wspawnvp(_P_WAIT, argv[0], argv.data());
  if (rc == -1) return errno == ENOENT ? SysError{} : sys_error(errno, SysOp::kOther);
  found = true;
  status = static_cast<int>(rc);
  return {};
}

}  // namespace pkt
