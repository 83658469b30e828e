// Test helper: runs whole messages through the condenser into memory, the
// way the message loop drives it into the body file: reset, one SCANLINE per
// line record, then the final flush when bytes are held.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "condense/body_buffer.h"
#include "condense/line_condenser.h"
#include "formats/old_packet.h"

namespace pkt::test_util {

// Bytes as text, for readable failures: "61 62 FF 05 20".
inline std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
  return out;
}

inline std::string repeat(size_t n, char c) { return std::string(n, c); }

// Text that yields exactly one literal byte per character: no runs, no
// member of SEARCHKEYS, no blank. Cut into full line records.
inline std::vector<std::string> literal_lines(size_t n) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < n; ++i) {
    if (i % 127 == 0) lines.emplace_back();
    lines.back() += static_cast<char>('a' + i % 26);
  }
  return lines;
}

struct BlockCapture {
  std::vector<std::string> writes;  // one entry per block write
  // Result of each write in turn; 0 once the list runs out.
  std::vector<int> results;

  static int write(void* ctx, const uint8_t* data, size_t n) {
    auto* self = static_cast<BlockCapture*>(ctx);
    const size_t call = self->writes.size();
    self->writes.emplace_back(reinterpret_cast<const char*>(data), n);
    return call < self->results.size() ? self->results[call] : 0;
  }

  std::string body() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
};

struct MessageRun {
  using Scan = void (*)(BodyBuffer&, std::span<const uint8_t>);

  BodyBuffer buf;
  BlockCapture capture;
  Scan scan = SCANLINE;

  explicit MessageRun(Scan with = SCANLINE) : scan(with) {
    buf.sink = {&BlockCapture::write, &capture};
    reset_body_buffer(buf);
  }
  MessageRun(const MessageRun&) = delete;

  // One line record: its text, and what the record holds after it.
  void line(std::string_view text, char filler = '\0') {
    uint8_t raw[DATARECORD_SIZE];
    raw[0] = static_cast<uint8_t>(text.size());
    for (size_t i = 1; i < DATARECORD_SIZE; ++i) {
      raw[i] = static_cast<uint8_t>(i <= text.size() ? text[i - 1] : filler);
    }
    DATARECORD rec;
    decode_data_record(raw, rec);
    scan(buf, rec.DATA.bytes());
  }

  void finish() { end_message_body(buf); }

  std::string message(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) line(l);
    finish();
    return capture.body();
  }
};

}  // namespace pkt::test_util
