/*
 * Tests GzipStream by round trip. Each case is compressed in one write and in pieces, read back by
 * the Inflate reader below, and compared with the input and with the same data fed 7 bytes at a
 * time. Inflate walks the member bit by bit and fails the test at any header, block type or code
 * the stream should not write. The gzip helper is the only caller of the stream: its writes in
 * order, then finish.
 */
#include "site/gzip_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace pkt {
namespace {

// A slow, plain reader of what GzipStream writes: a gzip header with no
// flags, blocks of the fixed codes, the CRC-32 and size. Fails the test,
// and gives what it read so far, at anything else.
class Inflate {
 public:
  explicit Inflate(const std::string& in) : in_(in) {}

  std::string run() {
    // These are the ten fixed header bytes the stream writes; with no flags set, the deflate data
    // starts right after them.
    EXPECT_EQ(in_.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
    at_ = 10 * 8;
    for (bool last = false; !last;) {
      last = bits(1) == 1;
      EXPECT_EQ(bits(2), 1u) << "a block of the fixed codes";
      for (;;) {
        const uint32_t symbol = literal_or_length();
        if (symbol < 256) {
          out_ += static_cast<char>(symbol);
        } else if (symbol == 256) {
          break;
        } else if (!match(symbol)) {
          return out_;
        }
      }
    }
    // The CRC and size begin on a byte boundary, so the rest of the last block's byte is skipped;
    // for example, at_ 1003 becomes 1008.
    at_ = (at_ + 7) / 8 * 8;
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : out_) {
      crc ^= static_cast<uint8_t>(c);
      for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    EXPECT_EQ(bits(32), crc ^ 0xFFFFFFFFu) << "CRC-32";
    EXPECT_EQ(bits(32), static_cast<uint32_t>(out_.size())) << "size";
    EXPECT_EQ(at_, in_.size() * 8) << "bytes after the member";
    return out_;
  }

 private:
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++at_) {
      if (at_ / 8 >= in_.size()) {
        ADD_FAILURE() << "past the end";
        return 0;
      }
      // DEFLATE packs fields from each byte's lowest bit up, and the first bit read becomes bit 0
      // of the value.
      v |= ((static_cast<uint8_t>(in_[at_ / 8]) >> (at_ % 8)) & 1u) << i;
    }
    return v;
  }
  // A Huffman code, read first bit first.
  uint32_t code(int n, uint32_t code = 0) {
    // Huffman codes are packed most significant bit first, so each new bit is shifted in at the
    // bottom.
    for (int i = 0; i < n; ++i) code = code << 1 | bits(1);
    return code;
  }
  uint32_t literal_or_length() {
    uint32_t c = code(7);
    // The fixed codes are sorted by length. The 7-bit codes 0 to 23 are symbols 256 to 279. The
    // 8-bit codes 0x30 to 0xBF are bytes 0 to 143, so 0x71 gives 'A', and 0xC0 to 0xC7 are 280 to
    // 287. The rest take a ninth bit.
    if (c <= 23) return 256 + c;
    c = code(1, c);
    if (c >= 0x30 && c <= 0xBF) return c - 0x30;
    if (c >= 0xC0 && c <= 0xC7) return 280 + c - 0xC0;
    return 144 + code(1, c) - 0x190;
  }
  bool match(uint32_t symbol) {
    static constexpr uint16_t kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint8_t kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    if (symbol > 285) {
      ADD_FAILURE() << "length symbol " << symbol;
      return false;
    }
    // Symbol 265 is index 8: base 11 plus one extra bit, so a length of 11 or 12.
    const size_t length = kBase[symbol - 257] + bits(kExtra[symbol - 257]);
    const uint32_t d = code(5);
    if (d > 29) {
      ADD_FAILURE() << "distance symbol " << d;
      return false;
    }
    static constexpr uint16_t kDistance[] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    // Distance codes are a plain 5 bits. Code 4 gives 5 plus one extra bit, so a distance of 5 or
    // 6.
    const size_t distance = kDistance[d] + bits(kDistanceExtra[d]);
    if (distance == 0 || distance > out_.size() || distance > 32768) {
      ADD_FAILURE() << "distance " << distance << " with " << out_.size() << " bytes out";
      return false;
    }
    // The copy goes one byte at a time so a match may overlap what it makes: distance 1 with
    // length 5 repeats the last byte five times.
    for (size_t i = 0; i < length; ++i) out_ += out_[out_.size() - distance];
    return true;
  }

  const std::string& in_;
  size_t at_ = 0;
  std::string out_;
};

std::string gzip(const std::string& data, size_t piece) {
  std::string out;
  GzipStream z(out);
  for (size_t at = 0; at < data.size(); at += piece) z.write(std::string_view(data).substr(at, piece));
  z.finish();
  return out;
}

TEST(GzipStreamTest, GivesBackWhatWentIn) {
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  while (text.size() < 300000) {
    text += "From anna.bakker@pktconv.invalid Mon Mar 14 09:26:52 1994\nSubject: Re: line " +
            std::to_string(random() % 5000) + "\n";
  }
  // Matches at the window's far end, and across the held bytes' ends.
  std::string far = noise.substr(0, 1000) + noise.substr(5000, 31768) + noise.substr(0, 1000);
  const struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"every byte", [] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
         return s;
       }()},
      {"one byte repeated", std::string(100000, 'a')},
      {"noise", noise},
      {"text", text},
      {"32768 back", far},
  };
  for (const auto& c : cases) {
    // Each case runs once in a single write and once in pieces of 4093. 4093 does not divide the
    // window, so piece ends fall at shifting places against it.
    for (size_t piece : {size_t{1} << 30, size_t{4093}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      const std::string z = gzip(c.data, piece);
      EXPECT_EQ(Inflate(z).run(), c.data);
      // The member must depend only on the bytes, not on how the writes split them.
      EXPECT_EQ(z, gzip(c.data, 7)) << "the same bytes however they came";
    }
  }
  EXPECT_LT(gzip(text, 1 << 30).size(), text.size() / 4);
}

}  // namespace
}  // namespace pkt
