// The temporary pages ("NAME.tmp-PID", html_page_file.h) that exports
// killed part way left in a website's folder: never renamed over their
// page, they would be published with the site. An export removes those
// whose process no longer runs before it writes anything.
#pragma once

#include <string>

#include "read/result.h"

namespace pkt {

// Walks the site at `dir`: its own folders (names without a dot), the
// search index's among them.
Result remove_page_leftovers(const std::string& dir);

}  // namespace pkt
