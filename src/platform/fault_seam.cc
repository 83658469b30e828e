// The fault seam's one fault, read from PKT_FAULT (see fault_seam.h). Only
// the test builds pktconv_faults and pktdump_faults are made from this file. A PKT_FAULT it
// cannot read ends the program at once: a test that meant to provoke a
// fault and provoked none would prove nothing.
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fault_seam.h"

namespace pkt {

namespace {

// The kinds' names, in FileOp's order.
constexpr std::string_view kKinds[] = {"open",  "create",  "id",     "lock",    "size",
                                       "seek",  "read",    "write",  "truncate", "flush",
                                       "close", "rename",  "mkdir",  "console"};
constexpr size_t kKindCount = sizeof kKinds / sizeof kKinds[0];
static_assert(kKindCount == static_cast<size_t>(FileOp::kConsole) + 1);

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

// One fault: the Nth operation of a kind, and what it makes of it.
struct Plan {
  size_t kind = kKindCount;
  long long at = 0;
  InjectedFault fault;
};

// The faults PKT_FAULT names: the first `count`.
constexpr size_t kMaxPlans = 4;
struct Plans {
  Plan plan[kMaxPlans];
  size_t count = 0;
};

[[noreturn]] void refuse(const char* text) {
  std::fprintf(stderr, "PKT_FAULT cannot be read: \"%s\"\n", text);
  std::abort();
}

bool moves_bytes(size_t kind) {
  const std::string_view k = kKinds[kind];
  return k == "read" || k == "write" || k == "console";
}

// One fault of PKT_FAULT (`whole` is all of it, for the complaint).
Plan read_one(std::string_view fault, const char* whole) {
  Plan plan;
  char kind[16] = {}, error[16] = {};
  long long keep = 0;
  char extra = 0;
  const std::string one(fault);
  const int fields =
      std::sscanf(one.c_str(), "%15s %lld %15s %lld %c", kind, &plan.at, error, &keep, &extra);
  if (fields < 3 || fields > 4 || plan.at < 1 || keep < 0) refuse(whole);
  for (plan.kind = 0; plan.kind < kKindCount && kKinds[plan.kind] != kind; ++plan.kind) {
  }
  if (plan.kind == kKindCount) refuse(whole);
  const ErrorName* found = nullptr;
  for (const ErrorName& e : kErrors) {
    if (e.name == error) found = &e;
  }
  if (found == nullptr || (found->code == 0 && !moves_bytes(plan.kind))) refuse(whole);
  if (fields == 4 && !moves_bytes(plan.kind)) refuse(whole);
  plan.fault = {true, found->code, static_cast<size_t>(keep)};
  return plan;
}

// PKT_FAULT holds one fault, or several separated by ";".
Plans read_plans() {
  Plans plans;
  const char* text = std::getenv("PKT_FAULT");
  if (text == nullptr || *text == '\0') return plans;
  std::string_view left(text);
  for (;;) {
    const size_t end = left.find(';');
    if (plans.count == kMaxPlans) refuse(text);
    plans.plan[plans.count++] = read_one(left.substr(0, end), text);
    if (end == std::string_view::npos) return plans;
    left.remove_prefix(end + 1);
  }
}

}  // namespace

InjectedFault injected_fault(FileOp op) {
  static const Plans plans = read_plans();
  // The writer thread and the reading side each count their own kinds, but
  // nothing keeps a kind on one thread.
  static std::atomic<long long> counts[kKindCount];
  const size_t kind = static_cast<size_t>(op);
  long long n = 0;
  for (size_t i = 0; i < plans.count; ++i) {
    const Plan& p = plans.plan[i];
    if (p.kind != kind) continue;
    if (n == 0) n = counts[kind].fetch_add(1) + 1;
    if (n == p.at) return p.fault;
  }
  return {};
}

}  // namespace pkt
