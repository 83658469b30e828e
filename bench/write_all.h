// The benchmark programs' one write loop: all n bytes to `fd`, or false.
// They stand outside the platform layer on purpose, so that what they
// measure is the system calls and nothing of ours.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

inline bool write_all(int fd, const void* bytes, size_t n) {
  auto* p = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}
