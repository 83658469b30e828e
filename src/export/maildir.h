// Messages added to a Maildir: each one a file in cur/, marked seen, as an
// archive's messages are, named after its Message-ID:
//
//   cur/HASH.pktconv:2,S      (HASH as message_id.h makes it)
//
// On Windows, where ":" cannot stand in a file name, "!" stands for it, as
// Windows mail programs that read Maildirs expect. The part before it is
// the file's unique name; mail readers change what follows (":2,FS",
// ":2,RS", ":2,") and move files between new/ and cur/, so a message is
// there when a file of its unique name is in new/ or cur/, whatever its
// flags: a second export adds nothing.
//
// A file is written under tmp/, given the message's date as its
// modification time (readers sort by it; a message with no real date keeps
// the time of export), forced to the disk, and only then moved into cur/,
// so a reader never sees a half-written message. A message that fails
// leaves nothing in tmp/; a crash may leave a file there, which the next
// export of the same process number replaces. The message is written in
// pieces as mail_message.h tells.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "export/archive_message.h"
#include "platform/cp437.h"
#include "platform/sys_error.h"

namespace pkt {

// The name in cur/ of the message's file.
std::string maildir_name(const ArchiveMessage& m);

class Maildir {
 public:
  // Makes DIR and its tmp/, new/ and cur/ where they are missing, and notes
  // the messages there; on a failure `failed` names the directory.
  SysError open(const std::string& dir, std::string& failed);

  // Adds the message unless it is there already; `added` tells which. On a
  // failure `failed` names the file that failed. `threads` as
  // mail_message.h tells.
  SysError add(const ArchiveMessage& m, const Cp437& cp, bool& added, std::string& failed,
               bool threads = true);

 private:
  using Hash = std::array<char, 32>;
  bool present(const std::string& hash) const;

  std::string dir_;
  // The hashes of the messages in new/ and cur/ when the export began,
  // sorted: 32 bytes each, whatever else the folders hold. Those added
  // since are found by their name in cur/.
  std::vector<Hash> present_;
};

}  // namespace pkt
