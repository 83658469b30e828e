#pragma once

#include <string>
#include <string_view>

namespace pkt {

// Forms the base path of a packet from a command-line argument: made
// absolute against `cwd`, "." dropped, ".." dropping the component before
// it (never above the root), and the extension, from the first dot of the
// last component on, cut off. Letter case and length stay as typed. The
// four files of a pair are this path followed by their extensions; an
// empty argument gives the current directory with an empty name.
std::string form_base_path(std::string_view arg, std::string_view cwd);

// The current directory, or "/" when it cannot be obtained.
std::string current_directory();

}  // namespace pkt
