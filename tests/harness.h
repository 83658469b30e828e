// Helpers for the end-to-end tests: a temporary directory, running a built
// program in it, and old packets written from readable text.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/new_pointer.h"
#include "formats/old_packet.h"

namespace pkt::test {

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string operator/(std::string_view name) const;
};

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error (the converter's console)
};

struct RunOptions {
  std::string cwd;     // empty: the test's own
  uid_t uid = 0;       // run as this user when not 0 (tests run as root)
  // When not 0, a write past this many bytes of a file fails as on a full
  // disk (RLIMIT_FSIZE, with SIGXFSZ ignored).
  rlim_t file_size_limit = 0;
  // Called with the child's pid and its standard error so far, each time
  // more of it arrives: a test may signal the child at a chosen moment.
  std::function<void(pid_t, const std::string&)> on_console = {};
};

Outcome run(const std::string& exe, const std::vector<std::string>& args,
            const RunOptions& options = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool exists(const std::string& path);

// One message of an old packet: its pointer record (RECORDS and WHERE are
// filled in by write_old_packet) and its line texts.
struct OldMessage {
  OLDPOINTER rec;
  std::vector<std::string> lines;
};

OldMessage message(std::string_view from, std::string_view to,
                   std::string_view subject, std::vector<std::string> lines);

// Writes base.PTO and base.DTO, the messages' lines back to back.
void write_old_packet(const std::string& base, std::vector<OldMessage> messages);

std::string encode(const OLDPOINTER& rec);
std::string encode_line(std::string_view text);

// The records of a new pointer file.
std::vector<POLDPTRRCD> read_new_pointers(const std::string& path);

}  // namespace pkt::test
