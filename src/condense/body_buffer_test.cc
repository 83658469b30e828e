#include "condense/body_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "condense/message_capture_test_util.h"

namespace pkt {
namespace {

using test_util::hex;
using test_util::literal_lines;
using test_util::MessageRun;

const std::string kMark = "\x01";

std::vector<size_t> write_sizes(const MessageRun& run) {
  std::vector<size_t> sizes;
  for (const std::string& w : run.capture.writes) sizes.push_back(w.size());
  return sizes;
}

std::string tail(const std::string& body, size_t n) {
  return hex(body.substr(body.size() - n));
}

bool all_zero(const BodyBuffer& buf) {
  return std::all_of(buf.BUFFER1K, buf.BUFFER1K + BUFFSIZE, [](uint8_t b) { return b == 0; });
}

TEST(BodyBuffer, RunCodeIsTrackedOnlyWhileWholeAndLast) {
  MessageRun run;
  BodyBuffer& buf = run.buf;
  emit_byte(buf, 'a');
  emit_run_code(buf, 5, ' ');
  EXPECT_TRUE(ends_with_run_code(buf));
  emit_byte(buf, ' ');
  EXPECT_FALSE(ends_with_run_code(buf));
  remove_last_byte(buf);  // back to the run code's end
  EXPECT_EQ(buf.BUFFER1K[buf.BUFFPOS], 0);
  EXPECT_TRUE(ends_with_run_code(buf));
  remove_last_run_code(buf);
  EXPECT_FALSE(ends_with_run_code(buf));
  EXPECT_EQ(buf.BUFFPOS, 1);
  EXPECT_EQ(buf.RECORDS, 1);
  // Taken-back bytes are zero again, so a flush that clears only the bytes
  // held leaves the whole buffer cleared.
  EXPECT_TRUE(std::all_of(buf.BUFFER1K + buf.BUFFPOS, buf.BUFFER1K + BUFFSIZE,
                          [](uint8_t b) { return b == 0; }));

  // A tag code and a literal end the buffer in a run code's shape.
  emit_byte(buf, 255);
  emit_byte(buf, 2);
  emit_byte(buf, 'm');
  EXPECT_FALSE(ends_with_run_code(buf));

  WRITEBUFFER(buf);
  EXPECT_TRUE(all_zero(buf));
  EXPECT_EQ(hex(run.capture.body()), "61 FF 02 6D");
}

TEST(BodyBuffer, FlushEndsTheLookBack) {
  MessageRun run;
  BodyBuffer& buf = run.buf;
  const auto fill_to = [&](size_t pos) {
    while (buf.BUFFPOS != pos) emit_byte(buf, 'x');
  };
  // A run code that a flush splits is no run code, nor one that a flush
  // sends out whole.
  fill_to(BUFFSIZE - 2);
  emit_run_code(buf, 5, 'y');
  EXPECT_EQ(buf.BUFFPOS, 1);
  EXPECT_FALSE(ends_with_run_code(buf));
  fill_to(BUFFSIZE - 3);
  emit_run_code(buf, 5, 'y');
  EXPECT_EQ(buf.BUFFPOS, 0);
  EXPECT_FALSE(ends_with_run_code(buf));
  EXPECT_TRUE(all_zero(buf));

  // A run code flushed with its block is forgotten, even when the next
  // block's bytes reach the same place in the buffer in its shape.
  emit_byte(buf, 'a');
  emit_run_code(buf, 5, 'y');
  fill_to(BUFFSIZE - 1);
  emit_byte(buf, 'x');
  emit_byte(buf, 'a');
  emit_byte(buf, 255);
  emit_byte(buf, 5);
  emit_byte(buf, 'y');
  EXPECT_FALSE(ends_with_run_code(buf));
  EXPECT_EQ(write_sizes(run), (std::vector<size_t>{BUFFSIZE, BUFFSIZE, BUFFSIZE}));
}

TEST(BodyBuffer, MessageWithoutBytesWritesNothing) {
  MessageRun run;
  run.message({"", ""});
  EXPECT_TRUE(run.capture.writes.empty());
  EXPECT_EQ(run.buf.RECORDS, 0);
}

// The hex of the last of n literal bytes made by literal_lines.
std::string last_literal(size_t n) {
  const std::string last_line = literal_lines(n).back();
  return hex(last_line.substr(last_line.size() - 1));
}

// The flush points fall exactly every BUFFSIZE bytes and shape the output:
// what has been written can no longer be stripped or merged.
TEST(BodyBuffer, FlushPointsShapeTheBody) {
  struct Case {
    const char* what;
    size_t literals;                // literal bytes first
    std::vector<std::string> more;  // then these line records
    std::vector<size_t> writes;
    std::string tail;               // the body's last bytes, in hex
  };
  const std::vector<Case> cases = {
      // The full buffer goes out as its last byte is emitted; the end of
      // the message then has nothing left to write.
      {"exactly one block", BUFFSIZE, {}, {BUFFSIZE}, last_literal(BUFFSIZE)},
      {"one block and one byte", BUFFSIZE + 1, {}, {BUFFSIZE, 1}, last_literal(BUFFSIZE + 1)},
      // The blank is the block's last byte: the mark cannot strip it.
      {"blank flushed before its mark", BUFFSIZE - 1, {" " + kMark}, {BUFFSIZE, 1},
       last_literal(BUFFSIZE - 1) + " 20 01"},
      {"blank stripped by its mark", BUFFSIZE - 2, {" " + kMark}, {BUFFSIZE - 1},
       last_literal(BUFFSIZE - 2) + " 01"},
      // The first run code's 255 and count end the first block, its x
      // begins the second: the second run stands alone.
      {"run code split by a flush", BUFFSIZE - 2, {"xxxxx", "xxxxx" + kMark},
       {BUFFSIZE, 5}, last_literal(BUFFSIZE - 2) + " FF 05 78 FF 05 78 01"},
      {"same runs merged without a flush", 1, {"xxxxx", "xxxxx" + kMark}, {5}, "61 FF 0A 78 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageRun run;
    std::vector<std::string> lines = literal_lines(c.literals);
    lines.insert(lines.end(), c.more.begin(), c.more.end());
    for (const std::string& l : lines) run.line(l);
    // Only full buffers have gone out before the end of the message.
    EXPECT_EQ(run.capture.writes.size(), c.writes.size() - (run.buf.BUFFPOS != 0));
    run.finish();
    EXPECT_EQ(write_sizes(run), c.writes);
    const std::string body = run.capture.body();
    EXPECT_EQ(tail(body, (c.tail.size() + 1) / 3), c.tail);
    EXPECT_EQ(run.buf.RECORDS, static_cast<int32_t>(body.size()));
  }
}

// The run stops at the first failed block write: its error is kept and
// nothing more reaches the file, however many blocks follow.
TEST(BodyBuffer, FirstFailedWriteIsKeptAndNothingMoreIsWritten) {
  for (size_t failing = 0; failing < 2; ++failing) {
    SCOPED_TRACE(failing);
    MessageRun run;
    run.capture.results = {0, 0};
    run.capture.results[failing] = 101;
    run.capture.results.push_back(28);  // a later write would fail otherwise
    run.message(literal_lines(4 * BUFFSIZE + 10));
    EXPECT_EQ(run.buf.error, 101);
    EXPECT_EQ(run.capture.writes.size(), failing + 1);
    EXPECT_EQ(run.buf.BUFFPOS, 0);
  }
}

}  // namespace
}  // namespace pkt
