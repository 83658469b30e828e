#include "platform/base_path.h"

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

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string form_dos_base_path(std::string_view arg, char current_drive,
                               const DriveDirectory& directory_of) {
  // The drive.
  char drive;
  std::string_view rest;
  if (arg.size() >= 2 && arg[1] == ':') {
    drive = upper(arg[0]);
    rest = arg.substr(2);
  } else {
    drive = upper(current_drive);
    rest = arg;
  }

  // A path not from the root starts at the drive's current
  // directory.
  std::string path;
  if (rest.empty() || !separator(rest.front())) {
    path += '\\';
    std::optional<std::string> dir = directory_of ? directory_of(drive) : std::nullopt;
    if (dir && !dir->empty()) {
      path += *dir;
      path += '\\';
    }
  }
  path += rest;

  // Upper case, then "." and ".." resolved. Empty components (a
  // doubled separator, or a separator the drive's directory brought along)
  // are dropped as well.
  for (char& c : path) c = upper(c);
  const bool trailing = !path.empty() && separator(path.back());
  std::vector<std::string_view> parts;
  std::string_view tail = path;
  while (!tail.empty()) {
    size_t end = 0;
    while (end < tail.size() && !separator(tail[end])) ++end;
    std::string_view part = tail.substr(0, end);
    tail.remove_prefix(end < tail.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  // The absolute path, separated by backslashes. It always has the
  // backslash after the colon, so a result never ends in a bare colon; a
  // trailing separator of the argument stays, as a backslash.
  std::string full{drive, ':', '\\'};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full += '\\';
    full += parts[i];
  }
  if (trailing && !parts.empty()) full += '\\';

  // Directory, name and (dropped) extension, joined into the base path.
  size_t cut = full.find_last_of("\\:") + 1;
  std::string_view file = std::string_view(full).substr(cut);
  return full.substr(0, cut) + std::string(file.substr(0, file.find('.')));
}

}  // namespace pkt
