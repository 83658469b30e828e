// The lock of a folder that one export at a time writes: a website, or the
// mboxes of --per-conference.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "read/result.h"

namespace pkt {

// Makes DIR where missing, opens or creates its lock file DIR/LOCK_NAME
// (never emptying it) and takes the lock, waiting as every export waits for
// a lock: said once on standard error, given up at Ctrl-C. `lock` holds it
// until it is closed.
Result lock_export_folder(const std::string& dir, std::string_view lock_name, File& lock);

}  // namespace pkt
