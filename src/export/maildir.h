// Messages added to a Maildir: each one a file in cur/, marked seen, as an
// archive's messages are, named after its Message-ID so that a second
// export of the same message finds it there and adds nothing:
//
//   cur/HASH.pktconv:2,S      (HASH as message_id.h makes it)
//
// On Windows, where ":" cannot stand in a file name, "!" stands for it, as
// Windows mail programs that read Maildirs expect. A file is written under
// tmp/, forced to the disk, and only then moved into cur/, so a reader never
// sees a half-written message and a crash leaves at most a file in tmp/.
// The message is written in pieces as mail_message.h tells.
#pragma once

#include <string>

#include "export/archive_message.h"
#include "platform/cp437.h"
#include "platform/sys_error.h"

namespace pkt {

// The name in cur/ of the message's file.
std::string maildir_name(const ArchiveMessage& m);

// Makes DIR and its tmp/, new/ and cur/ where they are missing; on a
// failure `failed` names the directory that could not be made.
SysError open_maildir(const std::string& dir, std::string& failed);

// Adds the message unless its file is there already; `added` tells which.
// On a failure `failed` names the file that failed. `threads` as
// mail_message.h tells.
SysError add_to_maildir(const std::string& dir, const ArchiveMessage& m, const Cp437& cp,
                   bool& added, std::string& failed, bool threads = true);

}  // namespace pkt
