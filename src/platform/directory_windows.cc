#include <windows.h>

#include <cerrno>

#include "dump/windows_errno.h"
#include "platform/directory.h"
#include "run/windows_text.h"

namespace pkt {

namespace {

int last_errno() {
  const DWORD code = GetLastError();
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST : errno_of(code);
}

}  // namespace

NewFile::~NewFile() {
  if (handle_) CloseHandle(handle_);
}

int NewFile::create(const std::string& path) {
  HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_errno();
  handle_ = h;
  return 0;
}

int NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!WriteFile(handle_, bytes.data(), want, &done, nullptr)) return last_errno();
    bytes.remove_prefix(done);
  }
  return 0;
}

int NewFile::sync() { return FlushFileBuffers(handle_) ? 0 : last_errno(); }

int NewFile::close() {
  HANDLE h = handle_;
  handle_ = nullptr;
  return CloseHandle(h) ? 0 : last_errno();
}

int make_directory(const std::string& path) {
  const std::wstring name = widen(path);
  if (CreateDirectoryW(name.c_str(), nullptr)) return 0;
  const int err = last_errno();
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (err == EEXIST && attributes != INVALID_FILE_ATTRIBUTES) {
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ENOTDIR;
  }
  return err;
}

int path_exists(const std::string& path, bool& exists) {
  exists = GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (exists) return 0;
  const int err = last_errno();
  return err == ENOENT ? 0 : err;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken;
// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
int move_without_replacing(const std::string& from, const std::string& to) {
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)
             ? 0
             : last_errno();
}

int remove_file(const std::string& path) {
  return DeleteFileW(widen(path).c_str()) ? 0 : last_errno();
}

int sync_directory(const std::string&) { return 0; }

}  // namespace pkt
