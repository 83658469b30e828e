// floor OLD NEW: the least any converter of an old packet must do, the
// benchmark's floor for the archive (see bench/run.sh), which runs it once
// per packet as a user runs the converter.
//
// Converting an old packet into a new packet reads every input file once
// and writes every output file once, durably; and the user is shown a
// running count per message. No program can do less, so this does only
// that, in the cheapest form: OLD.PTO, then OLD.DTO, read from start to end
// in 1 MiB reads, NEW.PLP and NEW.PLD (created, or appended to) written in
// 1 MiB writes, and the count (decimal and "\r") written to standard error
// once for each 205-byte pointer record. The pointer file gets a 192-byte
// record of zeros per message, the body file the text bytes of the line
// records uncondensed (which the converter's condensed bodies never
// exceed), so the output is at least as large as the converter's. At the
// end the body file and then the pointer file are flushed to the disk
// (fdatasync), as the converter flushes them. Nothing is decoded,
// condensed or keyed; WHERE and RECORDS are not looked at, since in an
// archive's in-order packets the messages' ranges cover the line file in
// order. A failure prints one line and exits with status 1.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "write_all.h"

namespace {

constexpr size_t kBlock = 1 << 20;

// Static, as no stack holds three 1 MiB blocks.
uint8_t in_block[kBlock];
uint8_t plp_block[kBlock];
uint8_t pld_block[kBlock];

[[noreturn]] void die(const char* what, const std::string& name) {
  std::fprintf(stdout, "floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

// Fills up to n bytes; fewer only at the end of the file.
size_t read_block(int fd, uint8_t* data, size_t n, const std::string& name) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, data + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) die("cannot read", name);
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// An output file written in whole 1 MiB blocks through `block`, the last
// one when it closes, and then flushed to the disk.
class BlockWriter {
 public:
  BlockWriter(std::string name, uint8_t* block)
      : name_(std::move(name)), block_(block) {
    fd_ = open(name_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) die("cannot open", name_);
  }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter() {
    if (!write_all(fd_, block_, used_) || fdatasync(fd_) != 0 || close(fd_) != 0) {
      die("cannot write", name_);
    }
  }

  void put(const uint8_t* data, size_t n) {
    while (n > 0) {
      size_t take = std::min(n, kBlock - used_);
      std::memcpy(block_ + used_, data, take);
      used_ += take;
      data += take;
      n -= take;
      if (used_ == kBlock) {
        if (!write_all(fd_, block_, kBlock)) die("cannot write", name_);
        used_ = 0;
      }
    }
  }

 private:
  std::string name_;
  uint8_t* block_;
  int fd_;
  size_t used_ = 0;
};

// An input file read once, front to back, a block at a time.
class BlockReader {
 public:
  explicit BlockReader(std::string name) : name_(std::move(name)) {
    fd_ = open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) die("cannot open", name_);
  }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;
  ~BlockReader() { close(fd_); }

  // The next block into in_block; its size, 0 at the end.
  size_t next() { return read_block(fd_, in_block, kBlock, name_); }

 private:
  std::string name_;
  int fd_;
};

// Both sizes divide 1 MiB unevenly, so a record may be cut by a block's
// end: its part is carried over to the next block.
template <size_t kSize, typename Each>
void for_each_record(BlockReader& in, Each each) {
  uint8_t carried[kSize];
  size_t carry = 0;
  for (size_t n; (n = in.next()) > 0;) {
    size_t at = 0;
    if (carry > 0) {
      size_t take = std::min(kSize - carry, n);
      std::memcpy(carried + carry, in_block, take);
      carry += take;
      at = take;
      if (carry < kSize) continue;
      each(carried);
      carry = 0;
    }
    for (; at + kSize <= n; at += kSize) each(in_block + at);
    carry = n - at;
    std::memcpy(carried, in_block + at, carry);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor OLD NEW\n");
    return 2;
  }
  const std::string old_base = argv[1], new_base = argv[2];
  // The body file closes, and is flushed, first: declared last.
  BlockWriter plp(new_base + ".PLP", plp_block);
  BlockWriter pld(new_base + ".PLD", pld_block);

  uint64_t count = 0;
  {
    BlockReader pto(old_base + ".PTO");
    for_each_record<pkt::OLDPOINTER_SIZE>(pto, [&](const uint8_t*) {
      char shown[24];
      char* end = std::to_chars(shown, shown + sizeof shown - 1, ++count).ptr;
      *end++ = '\r';
      if (!write_all(STDERR_FILENO, shown, static_cast<size_t>(end - shown))) {
        die("cannot write", "the console");
      }
      static const uint8_t record[pkt::POLDPTRRCD_SIZE] = {};
      plp.put(record, sizeof record);
    });
  }
  BlockReader dto(old_base + ".DTO");
  for_each_record<pkt::DATARECORD_SIZE>(dto, [&](const uint8_t* r) {
    pld.put(r + 1, std::min<size_t>(r[0], 127));
  });
  return 0;
}
