// The file-system services a Maildir needs: directories, a new file that
// no one else can have made, its bytes forced to the disk, and a move that
// never replaces what is there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/sys_error.h"

namespace pkt {

// Creates `path` for writing; kExists when something has that name.
SysError create_new_file(const std::string& path, File& f);

// Writes the file's cached bytes out to the disk and waits for them,
// telling a write of this file that failed, but leaves the disk's own cache
// to sync_file_system(), which empties it once for every file written out.
// Where the system cannot tell the two apart, it forces the file to the
// disk alone.
SysError write_out_file(const File& f);

// Makes the directory; one that is already there is no failure.
SysError make_directory(const std::string& path);

SysError path_exists(const std::string& path, bool& exists);

// Whether `path` is itself a symbolic link (on Windows, any reparse
// point), whatever it leads to; nothing there is no link.
SysError is_symbolic_link(const std::string& path, bool& link);

// Gives the file `from` the name `to`; kExists when `to` is there: the
// file that is there is never replaced.
SysError move_without_replacing(const std::string& from, const std::string& to);

SysError remove_file(const std::string& path);
// Gives the file `from` the name `to`, replacing what is there in one
// step: a reader of `to` finds the old file or the new one, never a part.
SysError replace_file(const std::string& from, const std::string& to);
// Forces every file written on the file system that holds `path` to the
// disk at once, cheaper than one flush per file when thousands were
// written: on Linux a file's flush also empties the disk's cache, each time.
// Windows writes each file through on its own (see its side).
SysError sync_file_system(const std::string& path);

// Calls `each` with the name of every entry of the directory but "." and
// "..", in no particular order.
SysError list_directory(const std::string& path,
                        const std::function<void(std::string_view name)>& each);

// Forces the directory's entries to the disk, so that a file moved into it
// stays there after a crash. Windows has no such call and needs none.
SysError sync_directory(const std::string& path);

// This process's number, which no other running process has: it keeps
// the names a process makes in a shared folder apart from another's.
uint64_t process_id();
// Whether a process of number `id` is running on this machine now: a file
// named after a process that is not is a leftover of it.
bool process_running(uint64_t id);

}  // namespace pkt
