// Helpers for the end-to-end tests: a temporary directory, running a built
// program in it, and old packets written from readable text.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/types.h>
#endif

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/new_pointer.h"
#include "formats/old_packet.h"

namespace pkt::test {

struct TempDir {
  TempDir();
  // A directory made inside `parent` rather than the system's temporary one.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string operator/(std::string_view name) const;
};

// A parent for directories that another user must reach: /tmp on POSIX,
// whatever TMPDIR says; the system's temporary directory on Windows.
std::string shared_temp_parent();

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error (the converter's console)
};

struct RunOptions {
  std::string cwd;    // empty: the test's own
  unsigned uid = 0;   // POSIX: run as this user when not 0 (tests run as root)
  // "NAME=value" settings the child's environment has besides the test's
  // own, or in place of a setting of the same name.
  std::vector<std::string> environment = {};
#ifndef _WIN32
  // When not 0, files may not grow past this many bytes (RLIMIT_FSIZE).
  // SIGXFSZ is left at its default, which ends the process: the program
  // must ignore it itself for the write to fail as on a full disk.
  rlim_t file_size_limit = 0;
  // When not 0, the user the child runs as (uid, which must not be 0) may
  // have no more processes and threads than this (RLIMIT_NPROC).
  rlim_t process_limit = 0;
  // When not 0, the child is ended by SIGALRM (status 128 + 14) after this
  // many seconds, so that a run that hangs fails its test.
  unsigned time_limit = 0;
  // Standard descriptors (0, 1, 2) the child starts with closed, as a
  // shell's ">&-" leaves them; its output on them is then not seen.
  std::vector<int> closed_streams = {};
  // Called with the child's pid and its standard error so far, each time
  // more of it arrives: a test may signal the child at a chosen moment.
  std::function<void(pid_t, const std::string&)> on_console = {};
  // Standard error a pseudo-terminal in raw mode, as a user's terminal
  // is, rather than a pipe; Outcome::err gets its bytes unchanged.
  bool error_on_terminal = false;
#endif
};

// POSIX: fork and exec. Windows: CreateProcessW with the arguments quoted
// by the C runtime's rules and pipes for the two output streams.
Outcome run(const std::string& exe, const std::vector<std::string>& args,
            const RunOptions& options = {});

// A path as the converter shows it in its console lines: unchanged on
// POSIX; on Windows with backslashes and upper-case letters.
std::string shown(std::string_view path);

// Windows: whether a file whose read-only attribute is set is refused to a
// writer here. Wine run as root does not refuse it (the Linux file is open
// to root whatever its mode bits), so the cases that need it skip there.
bool read_only_attribute_binds(const std::string& path);

// True on Windows, where the POSIX-only cases are skipped.
constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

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
std::vector<OLDPOINTER> read_old_pointers(const std::string& path);

}  // namespace pkt::test
