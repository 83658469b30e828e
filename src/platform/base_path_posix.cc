#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base_path.h"

namespace pkt {

namespace {

// The current directory, or "/" when it cannot be obtained.
std::string current_directory() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string base_path_of_argument(std::string_view arg) {
  return form_base_path(arg, current_directory());
}

}  // namespace pkt
