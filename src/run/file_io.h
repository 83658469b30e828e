// The platform's file services, as the converter uses them. Each operation
// returns 0 or the error number it stops the run with: the system's own
// code carried over to the DOS numbers, 100 for a read that falls short of
// what was asked, 101 for a write that stores less.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pkt {

// An open file: the system's descriptor on POSIX, its HANDLE on Windows
// (kept as void* so that no header above the platform layer needs
// <windows.h>).
struct File {
#ifdef _WIN32
  void* handle = nullptr;
#else
  int fd = -1;
#endif
};

// Opens an existing file, read-only or read-and-write. A directory is
// refused with 5 (access denied), as DOS refuses to open one.
int open_existing(const std::string& name, bool writable, File& f);
// Creates a missing file, empty, read-and-write.
int create_file(const std::string& name, File& f);
int file_size(const File& f, int64_t& size);
int seek_to(const File& f, int64_t offset);
// Reads exactly n bytes at the current position.
int read_exact(const File& f, uint8_t* data, size_t n);
// Reads exactly n bytes at `offset`, leaving the position alone.
int read_exact_at(const File& f, int64_t offset, uint8_t* data, size_t n);
// Reads up to n bytes at `offset`, fewer only at the end of the file;
// `got` tells how many arrived, also when an error cut the read short.
int read_at_most(const File& f, int64_t offset, uint8_t* data, size_t n,
                 size_t& got);
// Writes exactly n bytes at the current position.
int write_exact(const File& f, const uint8_t* data, size_t n);
int close_file(File& f);

}  // namespace pkt
