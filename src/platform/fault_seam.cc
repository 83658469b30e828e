// The fault seam's one fault, read from PKT_FAULT (see fault_seam.h). Only
// the test build pktconv_faults is made from this file. A PKT_FAULT it
// cannot read ends the program at once: a test that meant to provoke a
// fault and provoked none would prove nothing.
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/fault_seam.h"

namespace pkt {

namespace {

constexpr std::string_view kKinds[] = {"open", "create", "id",    "lock",  "size",   "seek",
                                       "read", "write",  "flush", "close", "console"};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

struct ErrorName {
  std::string_view name;
  int code;
};

// The errors by their POSIX names; on Windows the code of the same meaning
// to its sys_error().
constexpr ErrorName kErrors[] = {
#ifdef _WIN32
    {"EIO", ERROR_IO_DEVICE},          {"EACCES", ERROR_ACCESS_DENIED},
    {"ENOSPC", ERROR_DISK_FULL},       {"EROFS", ERROR_WRITE_PROTECT},
    {"ENXIO", ERROR_NOT_READY},        {"EMFILE", ERROR_TOO_MANY_OPEN_FILES},
    {"ENOENT", ERROR_FILE_NOT_FOUND},  {"ENOTDIR", ERROR_PATH_NOT_FOUND},
    {"EBADF", ERROR_INVALID_HANDLE},
#else
    {"EIO", EIO},       {"EACCES", EACCES}, {"ENOSPC", ENOSPC}, {"EROFS", EROFS},
    {"ENXIO", ENXIO},   {"EMFILE", EMFILE}, {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR},
    {"EBADF", EBADF},
#endif
    {"short", 0},
};

struct Plan {
  size_t kind = kKindCount;  // kKindCount: no fault asked for
  long long at = 0;
  InjectedFault fault;
};

[[noreturn]] void refuse(const char* text) {
  std::fprintf(stderr, "PKT_FAULT cannot be read: \"%s\"\n", text);
  std::abort();
}

bool moves_bytes(size_t kind) {
  const std::string_view k = kKinds[kind];
  return k == "read" || k == "write" || k == "console";
}

Plan read_plan() {
  Plan plan;
  const char* text = std::getenv("PKT_FAULT");
  if (text == nullptr || *text == '\0') return plan;
  char kind[16] = {}, error[16] = {};
  long long keep = 0;
  const int fields = std::sscanf(text, "%15s %lld %15s %lld", kind, &plan.at, error, &keep);
  if (fields < 3 || plan.at < 1 || keep < 0) refuse(text);
  for (plan.kind = 0; plan.kind < kKindCount && kKinds[plan.kind] != kind; ++plan.kind) {
  }
  if (plan.kind == kKindCount) refuse(text);
  const ErrorName* found = nullptr;
  for (const ErrorName& e : kErrors) {
    if (e.name == error) found = &e;
  }
  if (found == nullptr || (found->code == 0 && !moves_bytes(plan.kind))) refuse(text);
  if (fields == 4 && !moves_bytes(plan.kind)) refuse(text);
  plan.fault = {true, found->code, static_cast<size_t>(keep)};
  return plan;
}

}  // namespace

InjectedFault injected_fault(FileOp op) {
  static const Plan plan = read_plan();
  // The writer thread and the reading side each count their own kinds, but
  // nothing keeps a kind on one thread.
  static std::atomic<long long> counts[kKindCount];
  const size_t kind = static_cast<size_t>(op);
  if (kind != plan.kind) return {};
  return counts[kind].fetch_add(1) + 1 == plan.at ? plan.fault : InjectedFault{};
}

}  // namespace pkt
