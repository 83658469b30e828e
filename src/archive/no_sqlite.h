// The Windows build has no SQLite: the database's commands and forms say so.
#pragma once

#include "read/result.h"

namespace pkt {

inline Result no_sqlite() {
  return {Verdict::kCannotRun,
          "this build has no SQLite: export sqlite, export html, search and stats of a "
          "database are not in it"};
}

}  // namespace pkt
