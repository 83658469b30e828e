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
// A file is written under tmp/ as
//
//   tmp/HASH.PID.pktconv      (PID the writing process's number)
//
// and given the message's date as its modification time (readers sort by
// it; a message with no real date keeps the time of export); it joins a
// batch (maildir_batch.h), which forces it to the disk and only then moves
// it into cur/, so a reader never sees a message that is not whole on the
// disk. A message that fails leaves nothing in tmp/. A process that ends
// without its cleanup (a kill, a crash) may leave files there: a name of
// that form whose process is no longer running is a leftover, and the next
// export into the Maildir removes it. Every other file in tmp/ is another
// program's, and left alone. The message is written in pieces as
// mail_message.h tells.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "feed/archive_message.h"
#include "feed/reply_tree.h"
#include "mail/mail_message.h"
#include "mail/maildir_batch.h"
#include "platform/cp437.h"
#include "platform/sys_error.h"

namespace pkt {

// The name in cur/ of the message's file.
std::string maildir_name(const ArchiveMessage& m);

class Maildir {
 public:
  // Makes DIR and its tmp/, new/ and cur/ where they are missing, notes the
  // messages there and removes what stopped exports left in tmp/; on a
  // failure `failed` names the directory or file.
  SysError open(const std::string& dir, std::string& failed);

  // Writes the message into tmp/ and hands it to `batch`, unless it is
  // there already or in the batch; `added` tells which. A full batch is
  // published. On a failure `failed` names the file that failed. `threads`
  // `escapes` and `links` as mail_message.h tells.
  SysError add(const ArchiveMessage& m, const Cp437& cp, MaildirBatch& batch, bool& added,
               std::string& failed, bool threads = true, Escapes escapes = Escapes::kDrop,
               const ReplyLinks* links = nullptr);

 private:
  using Hash = std::array<char, 32>;
  bool present(const std::string& hash) const;
  SysError clean_tmp(std::string& failed);

  std::string dir_;
  // The hashes of the messages in new/ and cur/ when the export began,
  // sorted: 32 bytes each, whatever else the folders hold. Those added
  // since are found by their name in cur/, or in the batch.
  std::vector<Hash> present_;
};

}  // namespace pkt
