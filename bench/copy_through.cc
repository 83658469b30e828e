// copy_through OLD NEW: the converter's input and output and nothing else,
// the benchmark's baseline (see bench/run.sh).
//
// It opens the four files as the converter does (the new pair created or
// appended to, the old pair read-only), shows the same two "Opening" lines
// on standard error, and for each old pointer record, in file order: writes
// the running count (decimal and "\r") to standard error, reads the
// message's line records WHERE .. WHERE+RECORDS-1 with one pread, writes
// their text bytes as they are (not condensed) to NEW.PLD in one write, and
// appends a 192-byte record to NEW.PLP (zero but for the body's byte count
// and offset at RECORDS and WHERE). Each message is written before the next
// is read, so it makes the converter's writes in the converter's order, and
// reads the same bytes. The old pointer file is read in large blocks. At the
// end the body file and then the pointer file are flushed to the disk
// (fdatasync), as the converter flushes them.
//
// It is the limit the converter is measured against, so it does no more
// than it must: no base-path forming, no directory search, no per-record
// decoding. A failure prints one line and exits with status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/bytes.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "write_all.h"

namespace {

constexpr size_t kPointerBlockRecords = 4096;  // 820 KiB of old pointers
constexpr size_t kMaxRange = 65535;            // RECORDS is a word

// Static so that a message of 65,535 records fits; pages never touched are
// never resident.
uint8_t pointer_block[kPointerBlockRecords * pkt::OLDPOINTER_SIZE];
uint8_t line_block[kMaxRange * pkt::DATARECORD_SIZE];
uint8_t text[kMaxRange * 127];

[[noreturn]] void die(const char* what, const std::string& name) {
  std::fprintf(stdout, "copy_through: %s %s: %s\n", what, name.c_str(),
               std::strerror(errno));
  std::exit(1);
}

int open_or_die(const std::string& name, int flags) {
  int fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) die("cannot open", name);
  return fd;
}

// Reads exactly n bytes at offset; false when the file ends first.
bool pread_all(int fd, uint8_t* data, size_t n, off_t offset) {
  while (n > 0) {
    ssize_t r = pread(fd, data, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    data += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: copy_through OLD NEW\n");
    return 2;
  }
  const std::string old_base = argv[1], new_base = argv[2];

  std::string line = "Opening " + new_base + ".PL?\r\n";
  write_all(STDERR_FILENO, line.data(), line.size());
  int plp = open_or_die(new_base + ".PLP", O_RDWR | O_CREAT);
  int pld = open_or_die(new_base + ".PLD", O_RDWR | O_CREAT);
  off_t plp_end = lseek(plp, 0, SEEK_END);
  off_t body_size = lseek(pld, 0, SEEK_END);
  if (plp_end < 0 || body_size < 0) die("cannot seek", new_base);
  lseek(plp, plp_end - plp_end % static_cast<off_t>(pkt::POLDPTRRCD_SIZE), SEEK_SET);

  line = "Opening " + old_base + ".?TO\r\n";
  write_all(STDERR_FILENO, line.data(), line.size());
  int pto = open_or_die(old_base + ".PTO", O_RDONLY);
  int dto = open_or_die(old_base + ".DTO", O_RDONLY);
  struct stat st;
  if (fstat(pto, &st) != 0) die("cannot stat", old_base + ".PTO");
  const off_t pto_size = st.st_size;

  uint64_t count = 0;
  size_t block_bytes = 0, in_block = 0;
  for (off_t pos = 0; pos < pto_size; pos += pkt::OLDPOINTER_SIZE) {
    if (in_block + pkt::OLDPOINTER_SIZE > block_bytes) {
      off_t left = pto_size - pos;
      size_t want = static_cast<size_t>(
          std::min<off_t>(left, static_cast<off_t>(sizeof pointer_block)));
      want -= want % pkt::OLDPOINTER_SIZE;
      if (want == 0 || !pread_all(pto, pointer_block, want, pos)) {
        die("short read of", old_base + ".PTO");
      }
      block_bytes = want;
      in_block = 0;
    }
    const uint8_t* rec = pointer_block + in_block;
    in_block += pkt::OLDPOINTER_SIZE;

    char shown[24];
    char* end = std::to_chars(shown, shown + sizeof shown - 1, ++count).ptr;
    *end++ = '\r';
    if (!write_all(STDERR_FILENO, shown, static_cast<size_t>(end - shown))) {
      die("cannot write", "the console");
    }

    const size_t records = pkt::get_u16(rec + 182);
    const off_t where = static_cast<off_t>(pkt::get_u16(rec + 184)) *
                        static_cast<off_t>(pkt::DATARECORD_SIZE);
    const size_t range = records * pkt::DATARECORD_SIZE;
    if (range > 0 && !pread_all(dto, line_block, range, where)) {
      die("short read of", old_base + ".DTO");
    }
    size_t n = 0;
    for (const uint8_t* r = line_block; r < line_block + range;
         r += pkt::DATARECORD_SIZE) {
      size_t len = std::min<size_t>(r[0], 127);
      std::memcpy(text + n, r + 1, len);
      n += len;
    }
    if (n > 0 && !write_all(pld, text, n)) die("cannot write", new_base + ".PLD");

    uint8_t out[pkt::POLDPTRRCD_SIZE] = {};
    pkt::put_u32(out + 152, static_cast<uint32_t>(n));
    pkt::put_u32(out + 156, static_cast<uint32_t>(body_size));
    body_size += static_cast<off_t>(n);
    if (!write_all(plp, out, sizeof out)) die("cannot write", new_base + ".PLP");
  }

  if (fdatasync(pld) != 0) die("cannot flush", new_base + ".PLD");
  if (fdatasync(plp) != 0) die("cannot flush", new_base + ".PLP");
  if (close(plp) != 0 || close(pto) != 0 || close(pld) != 0 || close(dto) != 0) {
    die("cannot close", new_base);
  }
  return 0;
}
