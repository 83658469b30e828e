#include <windows.h>

#include "platform/directory.h"
#include "platform/windows_text.h"

namespace pkt {

namespace {

SysError last_error(SysOp op) { return sys_error(static_cast<int>(GetLastError()), op); }

}  // namespace

SysError create_new_file(const std::string& path, File& f) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error(SysOp::kCreate);
  f = File();
  f.handle = h;
  return {};
}

// No write without a flush of the disk's cache here: the file is forced to
// the disk alone, and sync_file_system() has nothing left to do.
SysError write_out_file(const File& f) {
  return FlushFileBuffers(static_cast<HANDLE>(f.handle)) ? SysError{}
                                                         : last_error(SysOp::kWrite);
}

SysError make_directory(const std::string& path) {
  const std::wstring name = widen(path);
  if (CreateDirectoryW(name.c_str(), nullptr)) return {};
  const SysError err = last_error(SysOp::kCreate);
  if (err.fault != Fault::kExists) return err;
  // A dangling link takes the name too: the attributes then tell why.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error(SysOp::kOpen);
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? SysError{}
                                               : sys_error(ERROR_DIRECTORY, SysOp::kCreate);
}

SysError path_exists(const std::string& path, bool& exists) {
  exists = GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (exists) return {};
  const SysError err = last_error(SysOp::kOpen);
  return err.fault == Fault::kNotFound || err.fault == Fault::kPathNotFound ? SysError{} : err;
}

SysError is_symbolic_link(const std::string& path, bool& link) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (attributes != INVALID_FILE_ATTRIBUTES) return {};
  const SysError err = last_error(SysOp::kOpen);
  return err.fault == Fault::kNotFound || err.fault == Fault::kPathNotFound ? SysError{} : err;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken;
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
SysError move_without_replacing(const std::string& from, const std::string& to) {
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? SysError{}
             : last_error(SysOp::kCreate);
}

SysError remove_file(const std::string& path) {
  return DeleteFileW(widen(path).c_str()) ? SysError{} : last_error(SysOp::kOther);
}

SysError list_directory(const std::string& path,
                        const std::function<void(std::string_view name)>& each) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(widen(path + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return last_error(SysOp::kOpen);
  do {
    const std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") each(name);
  } while (FindNextFileW(h, &found));
  const SysError err = GetLastError() == ERROR_NO_MORE_FILES ? SysError{} : last_error(SysOp::kRead);
  FindClose(h);
  return err;
}

SysError sync_directory(const std::string&) { return {}; }

SysError replace_file(const std::string& from, const std::string& to) {
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? SysError{}
             : last_error(SysOp::kCreate);
}

// Flushing a whole volume takes administrator rights on Windows; a file
// replaced with MOVEFILE_WRITE_THROUGH is on the disk when the call returns.
SysError sync_file_system(const std::string&) { return {}; }

uint64_t process_id() { return GetCurrentProcessId(); }

// A process of another user cannot be opened, but is there.
bool process_running(uint64_t id) {
  if (id == 0 || id > MAXDWORD) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

}  // namespace pkt
