/*
 * Gives the tests temporary directories that are removed with everything in them, runs a program
 * with its standard output and error captured and its exit status returned, and reads and writes
 * whole files and the records of old and new packets. Windows and POSIX each have their own
 * TempDir constructor, `run`, `shown` and `read_only_attribute_binds`; the file and record helpers
 * after them serve both. A test typically makes a TempDir, writes an old packet into it with
 * `message` and `write_old_packet`, runs a program there with `run`, and checks the result with
 * `read_file` or the record readers.
 */
#include "harness.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <thread>

#include "platform/windows_text.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pkt::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

#ifdef _WIN32

// Names are "pkttest.<process id>.<serial>". The serial is shared by every TempDir of the process,
// and create_directory fails on a name already taken, so up to 100 names are tried before giving
// up with an exception.
TempDir::TempDir(const std::string& parent) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path p = std::filesystem::path(parent) /
                              ("pkttest." + std::to_string(GetCurrentProcessId()) + "." +
                               std::to_string(serial++));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) {
      path = p.string();
      return;
    }
  }
  throw std::runtime_error("cannot make a directory in " + parent);
}

#else

// mkdtemp replaces the XXXXXX in the buffer itself, so the string must stay writable and
// afterwards holds the name it made.
TempDir::TempDir(const std::string& parent) {
  std::string tmpl = (std::filesystem::path(parent) / "pkttest.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

#endif

// Owner permissions are added to every entry first, so that remove_all can delete files and
// folders a test made read-only; every error is kept in `ec`, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files and directories behind.
  for (const auto& e : std::filesystem::recursive_directory_iterator(path, ec)) {
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

// Always joins with "/", on Windows too; `shown` and `backslashed` turn it into "\" where that
// matters.
std::string TempDir::operator/(std::string_view name) const {
  return path + "/" + std::string(name);
}

#ifdef _WIN32

std::string shared_temp_parent() { return std::filesystem::temp_directory_path().string(); }

// Matches the converter's "Opening " lines: ASCII letters are upper-cased and "/" becomes "\";
// other bytes stay as they are, so "c:/tmp/ä" gives "C:\TMP\ä".
std::string shown(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

namespace {

std::wstring backslashed(std::string_view path) {
  std::wstring w = widen(path);
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  return w;
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must still be quoted, as "", or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Reads until ReadFile fails or returns nothing, which happens once every write end of the pipe is
// closed; the handle is closed here, so each handle is passed to this only once.
void read_all(HANDLE h, std::string& sink) {
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) sink.append(buf, n);
  CloseHandle(h);
}

}  // namespace

Outcome run(const std::string& exe, const std::vector<std::string>& args,
            const RunOptions& options) {
  // Both pipes are made inheritable and then their read ends are made not inheritable, so the
  // child gets only the write ends. Standard input is NUL, so the child never waits for input.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_r, out_w, err_r, err_w;
  if (!CreatePipe(&out_r, &out_w, &inherit, 0) || !CreatePipe(&err_r, &err_w, &inherit, 0)) {
    throw std::runtime_error("CreatePipe");
  }
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);

  std::wstring app = backslashed(exe);
  std::wstring line;
  append_quoted(line, app);
  for (const std::string& a : args) {
    line += L' ';
    append_quoted(line, widen(a));
  }
  std::wstring cwd = backslashed(options.cwd);
  // The environment block: the test's own settings, those named in
  // options.environment replaced, each ended by a NUL, and a NUL after all.
  std::wstring environment;
  // With no settings to change the block stays empty, and CreateProcessW then gets nullptr, so the
  // child inherits the environment as it is.
  if (!options.environment.empty()) {
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* e = own; *e != L'\0'; e += wcslen(e) + 1) {
      const std::wstring_view setting(e);
      const bool replaced = std::any_of(
          options.environment.begin(), options.environment.end(), [&](const std::string& s) {
            const std::wstring name = widen(s.substr(0, s.find('=') + 1));
            // A setting is replaced when it begins with "NAME=" of an entry in
            // options.environment; the comparison is case-sensitive.
            return setting.starts_with(name);
          });
      if (!replaced) environment.append(setting).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
    for (const std::string& s : options.environment) environment.append(widen(s)).push_back(L'\0');
    environment.push_back(L'\0');
  }

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out_w;
  si.hStdError = err_w;
  PROCESS_INFORMATION pi = {};
  // Under wine with many tests at once a start now and then fails for want
  // of resources; the program has not run then, so trying again is safe.
  BOOL started = FALSE;
  // The waits before the retries grow: 200, 400, 600 and 800 ms.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200 * attempt);
    started = CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                             environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                             environment.empty() ? nullptr : environment.data(),
                             cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  }
  // The parent's copies of the write ends are closed whether or not the start worked, so that the
  // reads end once the child has exited.
  CloseHandle(out_w);
  CloseHandle(err_w);
  CloseHandle(in);
  Outcome o;
  // A failed start is reported as status 127 with the error code in `err` rather than by throwing.
  if (!started) {
    CloseHandle(out_r);
    CloseHandle(err_r);
    o.status = 127;
    o.err = "CreateProcessW failed: " + std::to_string(GetLastError());
    return o;
  }
  // Standard error is read on a second thread while this one reads standard output, so that
  // neither pipe can fill and stop the child.
  std::thread err_reader(read_all, err_r, std::ref(o.err));
  read_all(out_r, o.out);
  err_reader.join();
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  o.status = static_cast<int>(code);
  return o;
}

// True when the file cannot be opened for reading and writing, which includes a file that is
// missing.
bool read_only_attribute_binds(const std::string& path) {
  HANDLE h = CreateFileW(backslashed(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  CloseHandle(h);
  return false;
}

#else

std::string shared_temp_parent() { return "/tmp"; }

std::string shown(std::string_view path) { return std::string(path); }

bool read_only_attribute_binds(const std::string&) { return false; }

namespace {

// Polls both streams until each has reached its end. A read that returns nothing or fails closes
// that stream, and a failed poll is simply tried again. After each piece of standard error,
// `on_err` sees all of it collected so far.
void drain(int out_fd, int err_fd, std::string& out, std::string& err,
           const std::function<void(const std::string&)>& on_err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
        if (i == 1 && on_err) on_err(err);
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
}

// A pseudo-terminal in raw mode, so that no byte written to it is
// translated: [0] the side read, [1] the terminal side. Once every copy of
// the terminal side is closed, a read of the other one fails (EIO), and
// drain takes that for the end.
void open_terminal(int ends[2]) {
  // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
  ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
  if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
    throw std::runtime_error("posix_openpt");
  }
  const char* name = ptsname(ends[0]);
  ends[1] = name ? open(name, O_RDWR | O_NOCTTY) : -1;
  termios mode;
  if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) throw std::runtime_error("pty");
  cfmakeraw(&mode);
  if (tcsetattr(ends[1], TCSANOW, &mode) != 0) throw std::runtime_error("pty raw mode");
}

}  // namespace

Outcome run(const std::string& exe, const std::vector<std::string>& args,
            const RunOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe");
  if (options.error_on_terminal) {
    open_terminal(err_pipe);
  } else if (pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe");
  }
  // The child's environment, made before the fork: the test's own
  // settings, those named in options.environment replaced.
  std::vector<char*> envp;
  // The environment is built before the fork from pointers into `environ` and
  // `options.environment`, which both stay alive until fexecve.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view setting(*e);
    const bool replaced = std::any_of(
        options.environment.begin(), options.environment.end(), [&](const std::string& s) {
          return setting.starts_with(std::string_view(s).substr(0, s.find('=') + 1));
        });
    if (!replaced) envp.push_back(*e);
  }
  for (const std::string& s : options.environment) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Once the pipe ends are copied to 1 and 2, the four originals are closed, so the child holds
    // no extra copy that would keep drain waiting.
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]), close(out_pipe[1]), close(err_pipe[0]), close(err_pipe[1]);
    // These are closed after the copies are made, so 1 or 2 here closes the child's standard
    // output or error.
    for (int fd : options.closed_streams) close(fd);
    // The alarm survives the exec, so the program is killed by SIGALRM after time_limit seconds,
    // which gives status 128 + SIGALRM.
    if (options.time_limit != 0) alarm(options.time_limit);
    // The child exits with 126, 127, 124 or 125 for a failed chdir, open or exec, limit, and user
    // switch.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // Opened before the switch of user: the other user may have no way into
    // the build folder (one under a home directory of mode 0700).
    const int program = open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(127);
    // A process limit is set only together with a switch of user, and before it, so that it counts
    // the processes of the new user.
    if (options.process_limit != 0) {
      const rlimit limit = {options.process_limit, options.process_limit};
      if (options.uid == 0 || setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(124);
    }
    // The group is set before the user, because after setuid the process may no longer change its
    // group; the same number serves as both.
    if (options.uid != 0 && (setgid(options.uid) != 0 || setuid(options.uid) != 0)) {
      _exit(125);
    }
    // SIGXFSZ gets its default action back, which ends the program, so writing past the limit
    // gives status 128 + SIGXFSZ even if the test ignored that signal.
    if (options.file_size_limit != 0) {
      const rlimit limit = {options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
      signal(SIGXFSZ, SIG_DFL);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fexecve(program, argv.data(), envp.data());
    _exit(127);
  }
  // Only the child keeps the write ends now, so drain ends when the child has closed them or
  // exited.
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome o;
  std::function<void(const std::string&)> on_err;
  // on_console gets the child's pid as well, so a test can act on the process while its output is
  // still arriving.
  if (options.on_console) {
    on_err = [&](const std::string& err) { options.on_console(pid, err); };
  }
  drain(out_pipe[0], err_pipe[0], o.out, o.err, on_err);
  int ws = 0;
  waitpid(pid, &ws, 0);
  // As shells report it: the exit code, or 128 plus the number of the signal that ended the
  // program.
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return o;
}


#endif  // _WIN32

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file; a failed open or write throws.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Every message gets the same date and conference "GENERAL"; a test that needs others sets them on
// the record afterwards.
OldMessage message(std::string_view from, std::string_view to,
                   std::string_view subject, std::vector<std::string> lines) {
  OldMessage m;
  m.rec.INFO[0].assign(from);
  m.rec.INFO[1].assign(to);
  m.rec.SUBJECT.assign(subject);
  m.rec.DATE.assign("12-31-93 23:59:58");
  m.rec.CONFERENCE.assign("GENERAL");
  m.lines = std::move(lines);
  return m;
}

std::string encode(const OLDPOINTER& rec) {
  uint8_t raw[OLDPOINTER_SIZE] = {};
  encode_old_pointer(rec, raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

std::string encode_line(std::string_view text) {
  DATARECORD rec;
  rec.DATA.assign(text);
  uint8_t raw[DATARECORD_SIZE] = {};
  encode_data_record(rec, raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

// Bodies are written one after the other: WHERE is the number of the first data record. For bodies
// of 2, 0 and 3 lines WHERE is 0, 2 and 2. `next` is 16 bits wide, so past 65535 records it wraps
// round to 0.
void write_old_packet(const std::string& base, std::vector<OldMessage> messages) {
  std::string pto, dto;
  uint16_t next = 0;
  for (OldMessage& m : messages) {
    m.rec.WHERE = next;
    m.rec.RECORDS = static_cast<uint16_t>(m.lines.size());
    for (const std::string& line : m.lines) dto += encode_line(line);
    next = static_cast<uint16_t>(next + m.lines.size());
    pto += encode(m.rec);
  }
  write_file(base + ".PTO", pto);
  write_file(base + ".DTO", dto);
}

// Only whole records are decoded; a shorter piece at the end of the file is left out.
std::vector<POLDPTRRCD> read_new_pointers(const std::string& path) {
  std::string bytes = read_file(path);
  std::vector<POLDPTRRCD> out;
  for (size_t at = 0; at + POLDPTRRCD_SIZE <= bytes.size(); at += POLDPTRRCD_SIZE) {
    POLDPTRRCD rec;
    decode_new_pointer(std::span<const uint8_t, POLDPTRRCD_SIZE>(
                           reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                           POLDPTRRCD_SIZE),
                       rec);
    out.push_back(rec);
  }
  return out;
}

// As for the new records: only whole records, and a short tail is left out.
std::vector<OLDPOINTER> read_old_pointers(const std::string& path) {
  std::string bytes = read_file(path);
  std::vector<OLDPOINTER> out;
  for (size_t at = 0; at + OLDPOINTER_SIZE <= bytes.size(); at += OLDPOINTER_SIZE) {
    OLDPOINTER rec;
    decode_old_pointer(std::span<const uint8_t, OLDPOINTER_SIZE>(
                           reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                           OLDPOINTER_SIZE),
                       rec);
    out.push_back(rec);
  }
  return out;
}

}  // namespace pkt::test
