#include "read/block_reader.h"

#include <algorithm>

namespace pkt {

SysError open_reader(const std::string& path, BlockReader& r) {
  File f;
  if (SysError e = open_existing(path, Access::kReadRegular, f)) return e;
  int64_t size = 0;
  if (SysError e = file_size(f, size)) return e;
  r.path = path;
  r.file = std::move(f);
  r.size = size;
  r.block_start = 0;
  r.block_bytes = 0;
  r.whole = false;
  return {};
}

namespace {

// Reads the block from `start` on: `bytes` of the file, fewer where it ends.
SysError read_block(BlockReader& r, int64_t start, size_t bytes = kBlockSize) {
  r.block.resize(std::max(kBlockSize, bytes));
  r.whole = false;
  const size_t n = static_cast<size_t>(std::min<int64_t>(r.size - start, bytes));
  size_t got = 0;
  r.block_bytes = 0;
  if (SysError err = read_at_most(r.file, start, r.block.data(), n, got)) return err;
  r.block_start = start;
  r.block_bytes = got;
  return {};
}

// The bytes the block holds from `offset` on; none when it does not hold
// `offset`.
std::span<const uint8_t> held_from(const BlockReader& r, int64_t offset) {
  const int64_t in_block = offset - r.block_start;
  if (in_block < 0 || in_block >= static_cast<int64_t>(r.block_bytes)) return {};
  return {r.block.data() + in_block, r.block_bytes - static_cast<size_t>(in_block)};
}

// Whether `view`, the block's bytes from `offset`, holds `want` of them or
// runs to the end of the file.
bool enough(const BlockReader& r, int64_t offset, size_t want, std::span<const uint8_t> view) {
  return view.size() >= want || static_cast<int64_t>(view.size()) >= r.size - offset;
}

}  // namespace

SysError view_at(BlockReader& r, int64_t offset, size_t want, std::span<const uint8_t>& out) {
  out = {};
  if (offset < 0 || offset >= r.size) return {};
  want = std::min(want, kBlockSize);
  out = held_from(r, offset);
  if (enough(r, offset, want, out)) return {};
  if (SysError err = read_block(r, offset)) return err;
  out = held_from(r, offset);
  return {};
}

SysError view_jump_at(BlockReader& r, int64_t offset, size_t want,
                      std::span<const uint8_t>& out) {
  out = {};
  if (offset < 0 || offset >= r.size) return {};
  want = std::min(want, kBlockSize);
  out = held_from(r, offset);
  if (enough(r, offset, want, out)) return {};
  if (r.size <= kHeldWhole) {
    // Held whole already: the file ended before `offset` when it was read.
    if (r.whole) return {};
    if (SysError err = read_block(r, 0, static_cast<size_t>(r.size))) return err;
    r.whole = true;
    out = held_from(r, offset);
    return {};
  }
  const bool onwards = offset == r.block_start + static_cast<int64_t>(r.block_bytes);
  if (SysError err = read_block(r, offset, onwards ? kBlockSize : want)) return err;
  out = held_from(r, offset);
  return {};
}

SysError view_back_at(BlockReader& r, int64_t offset, size_t want,
                      std::span<const uint8_t>& out) {
  out = {};
  if (offset < 0 || offset >= r.size) return {};
  want = std::min(want, kBlockSize);
  out = held_from(r, offset);
  if (enough(r, offset, want, out)) return {};
  const int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(want), r.size);
  if (SysError err = read_block(r, std::max<int64_t>(0, end - kBlockSize))) return err;
  out = held_from(r, offset);
  return {};
}

}  // namespace pkt
