// A gzip member (RFC 1952) written as its bytes come, for the downloads
// of the website: pktdump links no compression library, and the site
// needs only to write the form every browser, gunzip and Python reads.
//
// The data is compressed by DEFLATE (RFC 1951) in blocks of the fixed
// Huffman codes: matches of 3 to 258 bytes found up to 32 KiB back along
// hash chains of at most kChain places, the longest kept, the first of
// equal ones. The header names no file, time nor system (mtime 0, OS 255),
// so the same bytes give the same file. Memory is bounded: the window and
// what waits to be compressed, at most kHeld bytes, and the chains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

class GzipStream {
 public:
  static constexpr size_t kWindow = size_t{1} << 15;
  static constexpr size_t kHeld = 4 * kWindow;
  static constexpr int kChain = 48;

  // Appends the member's bytes to `out` as they are made; the caller may
  // take them away between writes.
  explicit GzipStream(std::string& out);

  void write(std::string_view bytes);
  // The rest compressed, the member ended with its CRC-32 and size.
  void finish();

 private:
  void compress(bool last);
  void put_bits(uint32_t bits, int count);
  void put_code(uint32_t code, int length);  // a Huffman code, first bit first
  void put_literal(uint8_t byte);
  void put_match(size_t length, size_t distance);
  void insert(size_t at);  // the 3 bytes at buf_[at] into the chains

  std::string& out_;
  std::vector<uint8_t> buf_;  // the window behind, then what waits
  size_t next_ = 0;           // in buf_: the first byte not compressed
  int64_t base_ = 0;          // the place in the data of buf_[0]
  std::vector<int64_t> head_;  // by hash: the latest place + 1, 0 for none
  std::vector<int64_t> prev_;  // by place modulo kWindow: the one before + 1
  uint32_t crc_ = 0xFFFFFFFFu;
  uint64_t size_ = 0;
  uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
};

}  // namespace pkt
