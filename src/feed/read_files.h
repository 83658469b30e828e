// The files an export reads, by identity (platform/file.h's FileId), so
// that its destination is never one of them, whatever name leads to it: a
// packet's own file named as DEST, a link to one, or standard output sent
// into one would be written over as it is read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

class ReadFiles {
 public:
  // Both files of every packet named.
  Result collect(std::span<const std::string> packets, PairChoice choice);

  // Cannot run, before anything is written, when `id` is one of them;
  // `what` names the destination.
  Result refuse(std::string_view what, const FileId& id) const;

 private:
  std::vector<FileId> ids_;
};

}  // namespace pkt
