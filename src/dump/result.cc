/*
 * Builds a cannot-run Result reading WHAT, a colon and strerror's text for the error number.
 */
#include "dump/result.h"

#include <cstring>

namespace pkt {

Result cannot_run(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  return {Verdict::kCannotRun, std::move(text)};
}

}  // namespace pkt
