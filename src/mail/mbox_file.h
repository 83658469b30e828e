// An mbox file appended to as the mail programs of the system expect, and
// left as it was when the export stops.
//
// Locked as they lock it, in their order: the dot-lock FILE.lock (see
// platform/dot_lock.h), then fcntl's record lock (mutt, procmail), then
// flock (other exports, and mail programs built to use it), each waited for
// as platform/lock_wait.h waits, saying once that it waits. The dot-lock's
// time is renewed while the export runs, so that a long export is not
// taken for a dead one. Under the locks the size is noted and the
// Message-IDs the file holds are read (mbox_ids.h), in one pass of bounded
// memory, before anything is written; a file that does not end in a line end gets one, and the
// blank line that ends a message in mboxrd, before the first separator.
// Any failure, a short write included, and the user's interrupt cut the
// file back to the size noted, still under the locks. At the end the file
// is forced to the disk (fdatasync) before the locks go, in the reverse
// order.
#pragma once

#include <cstdint>
#include <string>

#include "feed/read_files.h"
#include "forms/output.h"
#include "mail/message_id_set.h"
#include "platform/file.h"
#include "read/result.h"

namespace pkt {

class MboxFile {
 public:
  MboxFile();
  MboxFile(const MboxFile&) = delete;
  MboxFile& operator=(const MboxFile&) = delete;
  // A file still open is cut back: the export did not end.
  ~MboxFile();

  // Opens `path`, made when it is missing, locks it and puts the ids of
  // its messages into `held`. Refused before anything is written when the
  // file is one of `reads`; cannot run when the wait for a lock or the
  // reading is interrupted.
  Result open(const std::string& path, const ReadFiles& reads, MessageIdSet& held);

  // Where the messages are written, buffered.
  Output& out() { return out_; }

  // A failure of a write so far; the export must stop at one.
  Result written() const;

  // Has a few messages been written: renews the dot-lock's time now and
  // then.
  void keep_lock();

  // The export is complete: written, flushed to the disk, unlocked, closed.
  Result finish();
  // The two halves of finish(), for an export of several mboxes that must
  // leave every one as it was when any fails: commit() writes, flushes and
  // closes the file but keeps its dot-lock, so that the destructor can
  // still open it again and cut it back; unlock() lets go of it for good.
  Result commit();
  Result unlock();

 private:
  static void write_file(void* ctx, std::string_view bytes);
  Result fail(const SysError& e) const { return cannot_run(path_, e); }
  Result lock(const std::string& notice);
  Result read_ids(MessageIdSet& held);
  Result end_with_line_end();
  // Cuts the file back and lets go of it and its locks.
  void undo();
  void release();

  std::string path_;
  std::string lock_path_;
  File file_;
  bool dot_locked_ = false;
  bool appending_ = false;  // locked and its size noted: an undo cuts it back
  bool closed_ = false;     // committed, still dot-locked: an undo opens it again
  int64_t start_size_ = 0;
  int64_t lock_touched_ = 0;  // seconds, steady clock
  // Bytes written since the system was last asked to start writing them.
  static constexpr size_t kWritebackBytes = 8 << 20;
  size_t unhinted_ = 0;
  Output out_;
  SysError error_{};
};

}  // namespace pkt
