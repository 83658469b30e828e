/*
 * Starts the program through posix_spawnp, which searches PATH, with its standard output joined to
 * this process's standard error. It then polls for its end every 10 ms, so that an interrupt seen
 * by interrupt_requested can be passed on as SIGTERM before a blocking wait.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"
#include "platform/run_program.h"

extern char** environ;

namespace pkt {

SysError run_program(const std::vector<std::string>& args, bool& found, int& status) {
  found = false;
  status = 0;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (int err = posix_spawn_file_actions_init(&actions); err) return sys_error(err, SysOp::kOther);
  // In the child, descriptor 1 becomes a copy of descriptor 2. If adding that action fails, the
  // spawn is skipped, but the actions are still destroyed.
  int err = posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid = 0;
  if (!err) err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // ENOENT means PATH had no such program. That is no error: found stays false.
  if (err == ENOENT) return {};
  if (err) return sys_error(err, SysOp::kOther);
  found = true;
  int wstatus = 0;
  bool ended = false;
  for (;;) {
    // A terminal's Ctrl-C reaches the program too; a SIGTERM or SIGHUP
    // sent to this process alone does not, and it is passed on.
    if (!ended && interrupt_requested()) {
      kill(pid, SIGTERM);
      ended = true;
    }
    // Until SIGTERM is sent, WNOHANG returns 0 while the program runs, so the loop keeps checking
    // for the interrupt. After that, waitpid blocks until the program ends.
    const pid_t got = waitpid(pid, &wstatus, ended ? 0 : WNOHANG);
    if (got == pid) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return sys_error(errno, SysOp::kOther);
    }
    usleep(10000);
  }
  // For example, exit(3) gives 3, and an end by SIGTERM (15) gives 143.
  status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return {};
}

}  // namespace pkt
