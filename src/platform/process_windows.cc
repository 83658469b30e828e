#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include "platform/fault_seam.h"
#include "platform/process.h"
#include "platform/windows_text.h"

namespace pkt {

namespace {

volatile LONG interrupted = 0;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&interrupted, 1);
    return TRUE;
  }
  return FALSE;  // closing the window, logging off: the system's default
}

// Older consoles fail a WriteConsoleW of much more than this at once.
constexpr size_t kConsoleChunk = 8192;

HANDLE handle_of(StdStream stream) {
  return GetStdHandle(stream == StdStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

SysError last_write_error() { return sys_error(static_cast<int>(GetLastError()), SysOp::kWrite); }

SysError write_console(HANDLE h, std::string_view bytes) {
  const std::wstring wide = widen(bytes);
  std::wstring_view left = wide;
  while (!left.empty()) {
    size_t n = std::min(left.size(), kConsoleChunk);
    // A surrogate pair is not parted between two writes.
    if (n < left.size() && IS_HIGH_SURROGATE(left[n - 1])) --n;
    DWORD put = 0;
    if (!WriteConsoleW(h, left.data(), static_cast<DWORD>(n), &put, nullptr)) {
      return last_write_error();
    }
    left.remove_prefix(put);
  }
  return {};
}

}  // namespace

std::vector<std::string> command_arguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return args;
  for (int i = 1; i < n; ++i) args.push_back(narrow(wide[i]));
  LocalFree(wide);
  return args;
}

SysError guard_process() { return {}; }

void return_large_blocks() {}

size_t open_files_limit() { return SIZE_MAX; }

void install_interrupt() {
  // A parent may have started the run with Ctrl-C ignored; take it back,
  // as the POSIX side's sigaction replaces an inherited SIG_IGN.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Closing the console ends the process a few seconds after the event
// whatever its handler does: Ctrl-C and Ctrl-Break are what can be taken.
void install_stop_signals() { install_interrupt(); }

bool interrupt_requested() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

SysError write_stream(StdStream stream, std::string_view bytes, StreamText text) {
  // The console the seam can fail is the converter's, standard error.
  if constexpr (kFaultSeam) {
    if (stream == StdStream::kError) {
      if (const InjectedFault fault = injected_fault(FileOp::kConsole)) {
        return fault.after(write_stream(stream, bytes.substr(0, fault.kept(bytes.size())), text),
                           SysOp::kWrite);
      }
    }
  }
  HANDLE h = handle_of(stream);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return sys_error(ERROR_INVALID_HANDLE, SysOp::kWrite);
  DWORD mode = 0;
  if (text == StreamText::kUtf8 && GetConsoleMode(h, &mode)) return write_console(h, bytes);
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(h, bytes.data(), want, &put, nullptr)) return last_write_error();
    if (put == 0) return fault_of(Fault::kShortWrite);
    bytes.remove_prefix(put);
  }
  return {};
}

bool stream_is_open(StdStream stream) {
  HANDLE h = handle_of(stream);
  return h != INVALID_HANDLE_VALUE && h != nullptr;
}

bool is_terminal(StdStream stream) {
  HANDLE h = handle_of(stream);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

SysError stream_file_id(StdStream stream, FileId& id, bool& is_file) {
  HANDLE h = handle_of(stream);
  is_file = h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_DISK;
  if (!is_file) return {};
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(h, &info)) {
    return sys_error(static_cast<int>(GetLastError()), SysOp::kOther);
  }
  id = {info.dwVolumeSerialNumber,
        static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return {};
}

}  // namespace pkt
