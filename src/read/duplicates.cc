#include "read/duplicates.h"

#include <algorithm>
#include <cstring>

#include "formats/bytes.h"
#include "formats/new_pointer.h"

namespace pkt {

namespace {

using poldptrrcd_at::kRecords;
using poldptrrcd_at::kWhere;
constexpr size_t kAfterWhere = kWhere + 4;

Result read_exactly(const BlockReader& r, int64_t offset, uint8_t* data, size_t n) {
  size_t got = 0;
  if (SysError err = read_at_most(r.file, offset, data, n, got)) return cannot_run(r.path, err);
  // The file shrank since it was checked: what is gone cannot be the same.
  if (got < n) std::memset(data + got, 0, n - got);
  return {};
}

bool same_record_but_where(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, kWhere) == 0 &&
         std::memcmp(a + kAfterWhere, b + kAfterWhere, POLDPTRRCD_SIZE - kAfterWhere) == 0;
}

// Reads the two messages anew, their records straight from the file so as
// not to move the block that the check walks with.
Result same_message(Packet& p, int64_t a, int64_t b, bool& same) {
  uint8_t ra[POLDPTRRCD_SIZE], rb[POLDPTRRCD_SIZE];
  if (Result r = read_exactly(p.pointers, p.record_offset(a), ra, sizeof ra); r.cannot_run())
    return r;
  if (Result r = read_exactly(p.pointers, p.record_offset(b), rb, sizeof rb); r.cannot_run())
    return r;
  same = same_record_but_where(ra, rb);
  if (!same) return {};

  constexpr size_t kChunk = 8192;
  uint8_t ba[kChunk], bb[kChunk];
  const int64_t length = get_i32(ra + kRecords);
  int64_t where_a = get_i32(ra + kWhere), where_b = get_i32(rb + kWhere);
  for (int64_t done = 0; done < length && same;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(kChunk, length - done));
    if (Result r = read_exactly(p.data, where_a + done, ba, n); r.cannot_run()) return r;
    if (Result r = read_exactly(p.data, where_b + done, bb, n); r.cannot_run()) return r;
    same = std::memcmp(ba, bb, n) == 0;
    done += static_cast<int64_t>(n);
  }
  return {};
}

}  // namespace

void Fingerprint::add(std::span<const uint8_t> bytes) {
  uint64_t h = value;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3;
  value = h;
}

Fingerprint record_fingerprint(std::span<const uint8_t> record) {
  Fingerprint f;
  f.add(record.first(kWhere));
  f.add(record.subspan(kAfterWhere));
  return f;
}

Result find_repeat(DuplicateFinder& finder, Packet& p, int64_t message,
                   const Fingerprint& fingerprint, int64_t& repeats) {
  repeats = 0;
  // Only distinct messages are remembered, so at most one can be the same.
  auto [begin, end] = finder.seen.equal_range(fingerprint.value);
  for (auto it = begin; it != end; ++it) {
    bool same = false;
    if (Result r = same_message(p, it->second, message, same); r.cannot_run()) return r;
    if (same) {
      repeats = it->second;
      return {};
    }
  }
  finder.seen.emplace(fingerprint.value, message);
  return {};
}

}  // namespace pkt
