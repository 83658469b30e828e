#include "archive/archive_path.h"

#include "platform/directory.h"

namespace pkt {

std::string archive_path(const std::string& path) {
  const std::string index = path + "/" + kSiteIndexName;
  bool exists = false;
  // A file, or a folder that cannot be read, is taken as given: whatever
  // is wrong with it is said where it is opened, in its own words.
  if (path_exists(index, exists) || !exists) return path;
  return index;
}

}  // namespace pkt
