// The body buffer collects one message's body stream as the line condenser
// emits it, counts it into RECORDS, and writes it to the body file in blocks:
// each time it holds BUFFSIZE bytes, and once more with the rest at the end
// of the message. Bytes still held can be taken back (a run merge, a blank
// strip); bytes already written cannot, so the flush points shape the
// output and must fall exactly every BUFFSIZE bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pkt {

constexpr uint16_t BUFFSIZE = 12280;

// Where full blocks go. `write` stores `n` bytes and returns 0, or the
// error number of the failure (101 for a write that stores fewer bytes
// than asked).
struct BlockSink {
  int (*write)(void* ctx, const uint8_t* data, size_t n) = nullptr;
  void* ctx = nullptr;
};

struct BodyBuffer {
  uint8_t BUFFER1K[12288] = {};  // only the first BUFFSIZE bytes are used
  uint16_t BUFFPOS = 0;          // next free byte, also the bytes held
  int32_t RECORDS = 0;  // bytes of this message's body: written + held
  // BUFFPOS just after the last run code emitted, while that run code is
  // still whole in the buffer; 0 when there is none. Only three bytes
  // emitted together as one run code count as a run code for the look-back.
  uint16_t run_code_end = 0;
  BlockSink sink;  // must be set before the first byte is emitted
  // The first failed block write; once set, nothing more is written and the
  // message loop stops the run.
  int error = 0;
};

// Starts a message: RECORDS := 0, BUFFPOS := 0, buffer cleared. Keeps the
// sink and the error.
void reset_body_buffer(BodyBuffer& buf);

// Emits the three bytes of a run code and remembers it as one.
void emit_run_code(BodyBuffer& buf, uint8_t count, uint8_t c);
// Writes the bytes held in one block write and empties the buffer. Called
// only with bytes held: by INCPOSITION when the buffer is full, and by the
// end_message_body() at the end of a message when BUFFPOS != 0.
void WRITEBUFFER(BodyBuffer& buf);

// Ends a message's body: the bytes still held, if any, in one last block
// write. Every way of condensing a message ends with it.
inline void end_message_body(BodyBuffer& buf) {
  if (buf.BUFFPOS != 0) WRITEBUFFER(buf);
}

// Counts the byte just stored and writes a full buffer at once. Inline: it
// runs for nearly every byte of every body.
inline void INCPOSITION(BodyBuffer& buf) {
  ++buf.RECORDS;
  ++buf.BUFFPOS;
  if (buf.BUFFPOS == BUFFSIZE) WRITEBUFFER(buf);
}

// Emits a byte: BUFFER1K[BUFFPOS] := b, then INCPOSITION.
inline void emit_byte(BodyBuffer& buf, uint8_t b) {
  buf.BUFFER1K[buf.BUFFPOS] = b;
  INCPOSITION(buf);
}

// Emits n literal bytes, as n calls of emit_byte would: a full buffer is
// written at exactly the same points.
void emit_literals(BodyBuffer& buf, const uint8_t* data, size_t n);

// Takes back the last byte or the last run code, setting its bytes to 0.
// With fewer bytes held than asked for, nothing is taken back. (The blank
// strip may take a run code that is all the buffer holds.)
void remove_last_byte(BodyBuffer& buf);
void remove_last_run_code(BodyBuffer& buf);
// True when the last three bytes held were emitted together as one run code.
// Inline: the condenser asks at the end of every line.
inline bool ends_with_run_code(const BodyBuffer& buf) {
  return buf.run_code_end != 0 && buf.run_code_end == buf.BUFFPOS;
}

}  // namespace pkt
