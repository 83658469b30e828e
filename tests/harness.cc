#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pkt::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pkttest.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files and directories behind.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path + "/" + std::string(name);
}

namespace {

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

}  // namespace

Outcome run(const std::string& exe, const std::vector<std::string>& args,
            const RunOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]), close(out_pipe[1]), close(err_pipe[0]), close(err_pipe[1]);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.uid != 0 && (setgid(options.uid) != 0 || setuid(options.uid) != 0)) {
      _exit(125);
    }
    if (options.file_size_limit != 0) {
      const rlimit limit = {options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
      signal(SIGXFSZ, SIG_IGN);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Outcome o;
  std::function<void(const std::string&)> on_err;
  if (options.on_console) {
    on_err = [&](const std::string& err) { options.on_console(pid, err); };
  }
  drain(out_pipe[0], err_pipe[0], o.out, o.err, on_err);
  int ws = 0;
  waitpid(pid, &ws, 0);
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return o;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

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

}  // namespace pkt::test
