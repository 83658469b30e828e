/*
 * Builds a cannot-run result whose error is the failed action, ": ", and the system error text.
 */
#include "read/result.h"

namespace pkt {

Result cannot_run(std::string_view what, const SysError& err) {
  std::string text(what);
  text += ": ";
  text += error_text(err);
  return {Verdict::kCannotRun, std::move(text)};
}

}  // namespace pkt
