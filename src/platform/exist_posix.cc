/*
 * Finds the name to open: the exact path when lstat sees any entry there, else the directory is
 * scanned for an entry matching the last path part without regard to ASCII case.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/exist.h"

namespace pkt {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string find_existing(const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a dangling link still counts as existing.
  if (lstat(name.c_str(), &st) == 0) return name;

  size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  std::string_view base = std::string_view(name).substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (const dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (equal_ignoring_case(entry, base) && (best.empty() || entry < best)) {
      best = entry;
    }
  }
  closedir(d);
  if (best.empty()) return {};
  // A name without a slash gets the bare entry back, not "./" before it.
  return dir == "." && slash == std::string::npos ? best : dir + best;
}

}  // namespace pkt
