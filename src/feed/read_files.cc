/*
 * Records the identity of each packet's pointer and data files, so refuse can reject a destination
 * that is any of them, whatever name reaches it.
 */
#include "feed/read_files.h"

#include <algorithm>

namespace pkt {

Result ReadFiles::collect(std::span<const std::string> packets, PairChoice choice) {
  for (const std::string& arg : packets) {
    Packet packet;
    // The first packet that cannot be opened, or file without an identity, ends collection with
    // that result; identities already gathered stay.
    if (Result r = open_packet(arg, choice, packet); r.cannot_run()) return r;
    for (const BlockReader* f : {&packet.pointers, &packet.data}) {
      FileId id;
      if (SysError e = file_id(f->file, id)) return cannot_run(f->path, e);
      ids_.push_back(id);
    }
  }
  return {};
}

Result ReadFiles::refuse(std::string_view what, const FileId& id) const {
  // A linear search; a default Result means the destination is none of them.
  if (std::find(ids_.begin(), ids_.end(), id) == ids_.end()) return {};
  return {Verdict::kCannotRun,
          std::string(what) + " is a file of a packet this export reads; nothing written"};
}

}  // namespace pkt
