/*
 * Compresses a byte stream into gzip (RFC 1952) as it arrives, appending to a string the caller
 * owns and may drain between writes. The deflate data is one block of fixed Huffman codes (RFC
 * 1951), opened by the constructor, followed at the end by an empty final block. write updates the
 * CRC-32 and the length and buffers the bytes. Once kHeld bytes wait, compress finds LZ77 matches
 * through hash chains (head_ holds each hash's newest place, prev_ the place before it) over
 * kWindow earlier bytes, kept in buf_ and counted from base_. finish must be called once, after
 * the last write.
 */
#include "site/gzip_stream.h"

#include <algorithm>
#include <array>

namespace pkt {

namespace {

// The shortest and the longest match deflate can code.
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
// head_ gets 2^15 = 32768 slots.
constexpr int kHashBits = 15;

// RFC 1951 3.2.5: the first length and distance of each code, and its
// extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The end-of-block symbol (256) and the block type of RFC 1951 3.2.3.
constexpr uint32_t kEndOfBlock = 0;  // 256 in the fixed codes: 7 zero bits
constexpr uint32_t kFixedBlock = 1;  // BTYPE 01

// The table for the reflected CRC-32 polynomial that gzip uses, one entry per byte value, built at
// compile time.
constexpr std::array<uint32_t, 256> crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrc = crc_table();

// Needs three readable bytes at p. It keeps the top kHashBits bits of the product, so the result
// is below 32768.
uint32_t hash3(const uint8_t* p) {
  const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

// Both tables start at 0, which means no place, because places are stored plus one.
GzipStream::GzipStream(std::string& out)
    : out_(out), head_(size_t{1} << kHashBits, 0), prev_(kWindow, 0) {
  // ID1 ID2, CM deflate, no flags, MTIME 0, XFL 0, OS unknown.
  out_.append("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
  put_bits(0, 1);  // not the last block: finish() ends with an empty one
  // BTYPE 01 follows BFINAL; this single fixed block stays open until finish.
  put_bits(kFixedBlock, 2);
}

// Bits go out least significant first, a whole byte at a time. Fewer than 8 left over wait in
// bit_buffer_ until later bits or the padding in finish complete them.
void GzipStream::put_bits(uint32_t bits, int count) {
  bit_buffer_ |= uint64_t{bits} << bit_count_;
  bit_count_ += count;
  while (bit_count_ >= 8) {
    out_ += static_cast<char>(bit_buffer_ & 0xFF);
    bit_buffer_ >>= 8;
    bit_count_ -= 8;
  }
}

// Huffman codes are sent most significant bit first, so the code is reversed for put_bits. Literal
// 'A' (65) is 0x71, 01110001, and is sent as 10001110.
void GzipStream::put_code(uint32_t code, int length) {
  uint32_t reversed = 0;
  for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
  put_bits(reversed, length);
}

// The fixed literal/length codes (RFC 1951 3.2.6): 0-143 in 8 bits from
// 0x30, 144-255 in 9 from 0x190, 256-279 in 7 from 0, 280-287 in 8 from 0xC0.
void GzipStream::put_literal(uint8_t byte) {
  if (byte < 144) {
    put_code(0x30u + byte, 8);
  } else {
    put_code(0x190u + byte - 144, 9);
  }
}

void GzipStream::put_match(size_t length, size_t distance) {
  // The last code whose base is at most length. Length 20 falls at 19 (index 12), giving symbol
  // 269, whose 7-bit code is 13, followed by 2 extra bits of value 1. Length 258 gives symbol 285.
  const size_t l = static_cast<size_t>(
      std::upper_bound(std::begin(kLengthBase), std::end(kLengthBase), length) -
      std::begin(kLengthBase) - 1);
  const uint32_t symbol = static_cast<uint32_t>(257 + l);
  if (symbol <= 279) {
    put_code(symbol - 256, 7);
  } else {
    put_code(0xC0u + symbol - 280, 8);
  }
  put_bits(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  const size_t d = static_cast<size_t>(
      std::upper_bound(std::begin(kDistanceBase), std::end(kDistanceBase), distance) -
      std::begin(kDistanceBase) - 1);
  // A fixed distance code is the code number itself in 5 bits: distance 100 uses code 13 (base 97)
  // and 5 extra bits of value 3.
  put_code(static_cast<uint32_t>(d), 5);
  put_bits(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// Pushes the absolute place `at` onto its hash's chain. prev_ keeps the previous head in a slot
// that this place shares with places kWindow apart.
void GzipStream::insert(size_t at) {
  const uint32_t h = hash3(buf_.data() + at);
  const int64_t place = base_ + static_cast<int64_t>(at);
  prev_[static_cast<size_t>(place) % kWindow] = head_[h];
  head_[h] = place + 1;
}

// The CRC and the length cover the bytes as given, before compression.
void GzipStream::write(std::string_view bytes) {
  for (const char c : bytes) {
    crc_ = kCrc[(crc_ ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc_ >> 8);
  }
  size_ += bytes.size();
  while (!bytes.empty()) {
    // At most kHeld bytes ever wait. Reaching that count compresses them, leaving at most
    // kMaxMatch still waiting.
    const size_t n = std::min(bytes.size(), kHeld - (buf_.size() - next_));
    buf_.insert(buf_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
    bytes.remove_prefix(n);
    if (buf_.size() - next_ >= kHeld) compress(false);
  }
}

// Compresses what waits, but for the last kMaxMatch bytes unless `last`:
// a match found there could have gone on into what comes next.
void GzipStream::compress(bool last) {
  const size_t end = buf_.size();
  const size_t limit = last ? end : end - kMaxMatch;
  size_t i = next_;
  while (i < limit) {
    const size_t most = std::min(kMaxMatch, end - i);
    size_t best = 0, distance = 0;
    if (most >= kMinMatch) {
      const int64_t place = base_ + static_cast<int64_t>(i);
      // Read before insert(i), so the place cannot match itself.
      int64_t candidate = head_[hash3(buf_.data() + i)];
      insert(i);
      for (int steps = 0; candidate != 0 && steps < kChain; ++steps) {
        const int64_t c = candidate - 1;
        // A candidate dropped from buf_, or farther back than kWindow, ends the chain, since older
        // candidates are farther still.
        if (c < base_ || place - c > static_cast<int64_t>(kWindow)) break;
        const uint8_t* a = buf_.data() + (c - base_);
        const uint8_t* b = buf_.data() + i;
        // A candidate that differs at byte best cannot beat the longest match so far, so it is
        // skipped without a full compare.
        if (a[best] == b[best]) {
          size_t n = 0;
          while (n < most && a[n] == b[n]) ++n;
          if (n > best) {
            best = n;
            distance = static_cast<size_t>(place - c);
            if (n == most) break;
          }
        }
        const int64_t before = prev_[static_cast<size_t>(c) % kWindow];
        // prev_ slots are reused every kWindow places. A predecessor that is not before c means
        // the slot now belongs to a later place, so the chain is broken there.
        if (before - 1 >= c) break;  // overwritten by a later place
        candidate = before;
      }
    }
    if (best >= kMinMatch) {
      put_match(best, distance);
      // The matched places are still entered into the chains so that later bytes can match them,
      // except those without three bytes after them.
      for (size_t k = i + 1; k < i + best && k + kMinMatch <= end; ++k) insert(k);
      i += best;
    } else {
      put_literal(buf_[i]);
      ++i;
    }
  }
  next_ = i;
  // Only kWindow bytes before next_ are kept as history. The rest are erased, and base_ moves
  // forward so that places stay absolute.
  if (next_ > kWindow) {
    const size_t drop = next_ - kWindow;
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<ptrdiff_t>(drop));
    base_ += static_cast<int64_t>(drop);
    next_ -= drop;
  }
}

void GzipStream::finish() {
  compress(true);
  // Symbol 256 closes the open block. An empty final block follows, because the first block's
  // header was written without BFINAL.
  put_code(kEndOfBlock, 7);
  put_bits(1, 1);  // the last block, empty
  put_bits(kFixedBlock, 2);
  put_code(kEndOfBlock, 7);
  // Pads the last byte with zero bits.
  if (bit_count_ > 0) put_bits(0, 8 - bit_count_);
  const uint32_t crc = crc_ ^ 0xFFFFFFFFu;
  const auto size = static_cast<uint32_t>(size_);
  // The trailer: the CRC-32, then the length modulo 2^32, both little-endian.
  for (int i = 0; i < 4; ++i) out_ += static_cast<char>((crc >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) out_ += static_cast<char>((size >> (8 * i)) & 0xFF);
}

}  // namespace pkt
