// Messages written into the tmp/ folders of one or more Maildirs and made
// visible together. Forcing each file to the disk on its own, and its cur/
// after it, costs two flushes of the disk's cache a message; a batch costs
// two in all. The system is asked to start writing each file as soon as it
// is written; at the end of the batch each file is written out and waited
// for (a failed write is told for its own file), the file system of each
// Maildir is then flushed once, each file is moved into its cur/, never
// replacing one there, and each cur/ is flushed once.
//
// A message is visible only once its file is on the disk. A batch that
// fails goes whole: its files leave tmp/, and those it had moved into cur/
// leave cur/ again, so a reader never keeps half a batch; one that is
// dropped (the export stopped before it was full) leaves nothing either.
// The batches made visible before stay, each message whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/sys_error.h"

namespace pkt {

class MaildirBatch {
 public:
  // 256 files or 32 MiB of them, whichever comes first. Each file is held
  // open until the batch is published, so a batch stays well under the
  // usual limit of 1,024 open files; 64 files a batch took 1.6 times as
  // long as 256, and 512 or 1,024 gained no more than the noise of a
  // shared disk. The bytes bound how much written text waits for the disk,
  // whatever size messages have.
  static constexpr size_t kMaxFiles = 256;
  static constexpr uint64_t kMaxBytes = uint64_t{32} << 20;

  // The files a batch holds in this process: a process allowed fewer open
  // files holds at most half of them in a batch; the rest stay for what
  // else it does meanwhile (the packet it reads, a thread reading ahead,
  // the libraries it calls), which would fail if the batch had taken every
  // one.
  static size_t max_files();

  MaildirBatch();
  MaildirBatch(const MaildirBatch&) = delete;
  MaildirBatch& operator=(const MaildirBatch&) = delete;
  ~MaildirBatch() { drop(); }

  // Takes the file just written at `tmp`, still open, to be moved to `cur`,
  // both in the Maildir `maildir`.
  void take(File file, std::string tmp, std::string cur, const std::string& maildir,
            uint64_t bytes);
  // Whether the batch holds a file to be moved to `cur`.
  bool holds(const std::string& cur) const;
  bool empty() const { return entries_.empty(); }
  bool full() const { return entries_.size() >= max_files_ || bytes_ >= kMaxBytes; }

  // Makes the batch durable and visible, as above (a message already in
  // cur/, put there by another export meanwhile, is left as it is). On a
  // failure `failed` names the file or folder that failed and the batch is
  // gone whole.
  SysError publish(std::string& failed);
  // Removes the batch's files from tmp/, and from cur/ those publish()
  // had moved there before it failed.
  void drop();

 private:
  struct Entry {
    File file;
    std::string tmp, cur;
    bool moved = false;  // into cur/ by this batch
  };
  size_t max_files_;
  std::vector<Entry> entries_;
  std::vector<std::string> dirs_;  // the Maildirs the batch writes into
  uint64_t bytes_ = 0;
};

}  // namespace pkt
