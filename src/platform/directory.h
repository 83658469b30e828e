// The file-system services a Maildir needs: directories, a new file that
// no one else can have made, its bytes forced to the disk, and a move that
// never replaces what is there. Every call returns 0 or an errno number (on
// Windows the system's code carried over to one), for pktdump's reason text.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// A file this process created; closed when it goes, but only close()
// reports a failure to close.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // Creates `path`, failing with EEXIST when something is there.
  int create(const std::string& path);
  int write(std::string_view bytes);
  int sync();
  int close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // the HANDLE, as void* so that no header needs <windows.h>
#else
  int fd_ = -1;
#endif
};

// Makes the directory; one that is already there is no failure.
int make_directory(const std::string& path);

int path_exists(const std::string& path, bool& exists);

// Gives the file `from` the name `to`, failing with EEXIST when `to` is
// there: the file that is there is never replaced.
int move_without_replacing(const std::string& from, const std::string& to);

int remove_file(const std::string& path);

// Forces the directory's entries to the disk, so that a file moved into it
// stays there after a crash. Windows has no such call and needs none.
int sync_directory(const std::string& path);

}  // namespace pkt
