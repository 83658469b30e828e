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
  return {};
}

SysError view_at(BlockReader& r, int64_t offset, size_t want, std::span<const uint8_t>& out) {
  out = {};
  if (offset < 0 || offset >= r.size) return {};
  want = std::min(want, kBlockSize);
  const int64_t in_block = offset - r.block_start;
  const bool held = in_block >= 0 && in_block < static_cast<int64_t>(r.block_bytes);
  size_t have = held ? r.block_bytes - static_cast<size_t>(in_block) : 0;
  const int64_t to_end = r.size - offset;
  if (have < want && static_cast<int64_t>(have) < to_end) {
    r.block.resize(kBlockSize);
    const size_t n = static_cast<size_t>(std::min<int64_t>(to_end, kBlockSize));
    size_t got = 0;
    r.block_bytes = 0;
    if (SysError err = read_at_most(r.file, offset, r.block.data(), n, got)) return err;
    r.block_start = offset;
    r.block_bytes = got;
    have = got;
    out = {r.block.data(), have};
    return {};
  }
  out = {r.block.data() + in_block, have};
  return {};
}

}  // namespace pkt
