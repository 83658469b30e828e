// Reading a packet file in bounded blocks. pktdump only ever reads, and a
// packet may be larger than memory, so a file is seen through one block of
// at most 64 KiB that moves along as the reader asks for bytes further on.
// Nothing is read outside the file: a request past its end gets fewer
// bytes, or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"

namespace pkt {

constexpr size_t kBlockSize = 64 * 1024;
constexpr int64_t kHeldWhole = 32 << 20;

struct BlockReader {
  std::string path;  // as opened, for messages
  File file;
  int64_t size = 0;  // the file's size when it was opened
  std::vector<uint8_t> block;
  int64_t block_start = 0;
  size_t block_bytes = 0;
  bool whole = false;  // the block is the whole file, read by a jump
};

// Opens `path` read-only and learns its size; anything but a regular file
// (a directory, a FIFO, a device) is refused.
SysError open_reader(const std::string& path, BlockReader& r);

// The bytes of the file from `offset` on, as many as the block holds: at
// least `want` (at most kBlockSize) unless the file ends first, and none at
// or past its end. A new block is read, starting at `offset`, only when the
// current one does not hold them.
SysError view_at(BlockReader& r, int64_t offset, size_t want, std::span<const uint8_t>& out);

// As view_at, for a reader that jumps about the file and asks for all it
// will read from `offset` on (the line records of an old message, which
// lie anywhere in its line file): a jump reads just the `want` bytes, not
// a whole block, since the bytes after them are most often never looked
// at; a read that carries on where the block ends still reads a whole
// block, so that a walk in file order goes as fast as view_at's.
// A file of at most kHeldWhole bytes is read whole at its first jump and
// held: the messages of an old packet share line records, and reading
// them again a message at a time costs far more than one read of the file.
SysError view_jump_at(BlockReader& r, int64_t offset, size_t want,
                      std::span<const uint8_t>& out);

// As view_at, for a reader that walks the file backwards: a new block is
// read so that it ends with the `want` bytes from `offset`, and the bytes
// before them are held for the next steps back.
SysError view_back_at(BlockReader& r, int64_t offset, size_t want,
                      std::span<const uint8_t>& out);

// Hands the bytes from `offset` to `offset` + n to `take` in pieces, in
// order; `got` tells how many there were (fewer only at the end of the
// file).
template <class Take>
SysError for_each_piece(BlockReader& r, int64_t offset, int64_t n, Take&& take, int64_t& got) {
  got = 0;
  while (got < n) {
    std::span<const uint8_t> view;
    if (SysError err = view_at(r, offset + got, 1, view)) return err;
    if (view.empty()) break;
    if (static_cast<int64_t>(view.size()) > n - got) {
      view = view.first(static_cast<size_t>(n - got));
    }
    take(view);
    got += static_cast<int64_t>(view.size());
  }
  return {};
}

}  // namespace pkt
