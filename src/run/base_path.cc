#include "run/base_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pkt {

std::string form_base_path(std::string_view arg, std::string_view cwd) {
  std::string full;
  if (!arg.starts_with('/')) {
    full.assign(cwd);
    full += '/';
  }
  full += arg;

  // Walk the components; the last one names the file unless the path ends
  // on a separator, "." or "..", which name a directory and leave the name
  // empty.
  std::vector<std::string_view> dirs;
  std::string_view name;
  std::string_view rest = full;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    rest = last ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!dirs.empty()) dirs.pop_back();
      continue;
    }
    if (last) {
      name = part;
    } else {
      dirs.push_back(part);
    }
  }
  std::string base = "/";
  for (std::string_view d : dirs) {
    base += d;
    base += '/';
  }
  base += name.substr(0, name.find('.'));
  return base;
}

std::string current_directory() {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
}

}  // namespace pkt
