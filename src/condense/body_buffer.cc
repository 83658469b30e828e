#include "condense/body_buffer.h"
#include "formats/body_stream.h"

#include <cstring>

namespace pkt {

namespace {

// A removal that reaches into the tracked run code leaves no whole run code
// at the end of the buffer.
void forget_cut_run_code(BodyBuffer& buf) {
  if (buf.run_code_end > buf.BUFFPOS) buf.run_code_end = 0;
}

// Every byte at or past BUFFPOS is 0: emits write at BUFFPOS and move it
// on, take-backs zero what they take back. Clearing the bytes below BUFFPOS
// therefore clears the whole buffer, at the cost of the bytes held rather
// than of BUFFSIZE for each message.
void clear_held(BodyBuffer& buf) { std::memset(buf.BUFFER1K, 0, buf.BUFFPOS); }

}  // namespace

void reset_body_buffer(BodyBuffer& buf) {
  clear_held(buf);
  buf.BUFFPOS = 0;
  buf.RECORDS = 0;
  buf.run_code_end = 0;
}

void emit_literals(BodyBuffer& buf, const uint8_t* data, size_t n) {
  while (n > 0) {
    const size_t room = BUFFSIZE - buf.BUFFPOS;
    const size_t k = n < room ? n : room;
    std::memcpy(buf.BUFFER1K + buf.BUFFPOS, data, k);
    buf.BUFFPOS = static_cast<uint16_t>(buf.BUFFPOS + k);
    buf.RECORDS += static_cast<int32_t>(k);
    data += k;
    n -= k;
    if (buf.BUFFPOS == BUFFSIZE) WRITEBUFFER(buf);
  }
}

void emit_run_code(BodyBuffer& buf, uint8_t count, uint8_t c) {
  const uint16_t start = buf.BUFFPOS;
  emit_byte(buf, ESCAPE);
  emit_byte(buf, count);
  emit_byte(buf, c);
  // A flush during the run code sends all or part of it to the file, out of
  // reach; what is held then is no run code the condenser may take back.
  buf.run_code_end = buf.BUFFPOS == start + 3 ? buf.BUFFPOS : 0;
}

void WRITEBUFFER(BodyBuffer& buf) {
  // The run stops at the first failed write, so nothing after it may reach
  // the file; the buffer is still emptied, which keeps BUFFPOS below
  // BUFFSIZE until the message loop sees the error.
  if (buf.error == 0) {
    buf.error = buf.sink.write(buf.sink.ctx, buf.BUFFER1K, buf.BUFFPOS);
  }
  clear_held(buf);
  buf.BUFFPOS = 0;
  buf.run_code_end = 0;
}

void remove_last_byte(BodyBuffer& buf) {
  if (buf.BUFFPOS < 1) return;
  --buf.BUFFPOS;
  --buf.RECORDS;
  buf.BUFFER1K[buf.BUFFPOS] = 0;
  forget_cut_run_code(buf);
}

void remove_last_run_code(BodyBuffer& buf) {
  if (buf.BUFFPOS < 3) return;
  buf.BUFFPOS -= 3;
  buf.RECORDS -= 3;
  std::memset(buf.BUFFER1K + buf.BUFFPOS, 0, 3);
  forget_cut_run_code(buf);
}

}  // namespace pkt
