// One file of the website, written so that a visitor never sees a part of
// it: its bytes go to a temporary file beside it ("NAME.tmp-PID"), which is
// then renamed over the old file in one step. A page whose bytes are those
// already there is not written at all, so the file keeps its modification
// time and a second export of the same packets changes nothing.
//
// The page is gathered in memory up to kHeld bytes and compared with the
// file there; a larger one goes on to its temporary file in pieces, so no
// page is ever held whole, and is compared with the old file piece by
// piece before it replaces it. Files are made durable together, at the end
// of the export (sync_file_system), not one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "feed/sha256.h"
#include "platform/file.h"
#include "read/result.h"

namespace pkt {

class PageFile {
 public:
  static constexpr size_t kHeld = 1 << 20;

  // Starts the page at `path`; `out` is where its text is appended.
  void begin(std::string path);
  // Hands on what `out` holds when it has grown past kHeld; call it
  // between pieces of a long page.
  Result spill();
  // The page in place; `changed` tells whether the file was written.
  Result end(bool& changed);

  std::string out;

 private:
  Result fail(const std::string& path, const SysError& e);
  Result stopped();
  Result same_as_file(bool& same);
  Result open_temp();
  Result write_out();

  std::string path_;
  std::string temp_;
  File file_;
  int64_t spilled_ = 0;
  std::optional<Sha256> spilled_hash_;
};

}  // namespace pkt
