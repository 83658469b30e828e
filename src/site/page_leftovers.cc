#include "site/page_leftovers.h"

#include <string_view>
#include <vector>

#include "platform/directory.h"

namespace pkt {

namespace {

constexpr std::string_view kTemp = ".tmp-";

// The process number of a temporary page's name, or 0 for another name.
uint64_t writer_of(std::string_view name) {
  const size_t at = name.rfind(kTemp);
  if (at == std::string_view::npos || at + kTemp.size() == name.size()) return 0;
  uint64_t pid = 0;
  for (const char c : name.substr(at + kTemp.size())) {
    if (c < '0' || c > '9' || pid >= (uint64_t{1} << 40)) return 0;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  return pid;
}

Result clean(const std::string& dir, int depth) {
  std::vector<std::string> folders, leftovers;
  if (SysError e = list_directory(dir, [&](std::string_view name) {
        if (name.find('.') == std::string_view::npos) {
          folders.emplace_back(name);
          return;
        }
        const uint64_t writer = writer_of(name);
        if (writer != 0 && !process_running(writer)) leftovers.emplace_back(name);
      })) {
    // A page's name was a folder's on the way down: a file, not one of ours.
    if (depth > 0 && e.fault == Fault::kPathNotFound) return {};
    return cannot_run(dir, e);
  }
  for (const std::string& name : leftovers) {
    const std::string path = dir + "/" + name;
    if (SysError e = remove_file(path); e && e.fault != Fault::kNotFound) {
      return cannot_run(path, e);
    }
  }
  // The site's folders go two deep: FOLDER/t/.
  if (depth == 2) return {};
  for (const std::string& name : folders) {
    if (Result r = clean(dir + "/" + name, depth + 1); r.cannot_run()) return r;
  }
  return {};
}

}  // namespace

Result remove_page_leftovers(const std::string& dir) { return clean(dir, 0); }

}  // namespace pkt
