#include "mail/maildir_batch.h"

#include <algorithm>

#include "platform/directory.h"
#include "platform/process.h"

namespace pkt {

size_t MaildirBatch::max_files() {
  return std::clamp<size_t>(open_files_limit() / 2, 1, kMaxFiles);
}

MaildirBatch::MaildirBatch() : max_files_(max_files()) { entries_.reserve(max_files_); }

void MaildirBatch::take(File file, std::string tmp, std::string cur, const std::string& maildir,
                        uint64_t bytes) {
  start_writeback(file);
  if (std::find(dirs_.begin(), dirs_.end(), maildir) == dirs_.end()) dirs_.push_back(maildir);
  entries_.push_back({std::move(file), std::move(tmp), std::move(cur)});
  bytes_ += bytes;
}

bool MaildirBatch::holds(const std::string& cur) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.cur == cur; });
}

SysError MaildirBatch::publish(std::string& failed) {
  // Each file written out, its failure its own; then the disk's cache
  // emptied once for them all.
  for (Entry& e : entries_) {
    failed = e.tmp;
    SysError err = write_out_file(e.file);
    if (!err) err = close_file(e.file);
    if (err) {
      drop();
      return err;
    }
  }
  // By tmp/, where the files are: a cur/ that is gone fails their move.
  for (const std::string& dir : dirs_) {
    failed = dir + "/tmp";
    if (SysError err = sync_file_system(failed)) {
      drop();
      return err;
    }
  }
  for (Entry& e : entries_) {
    failed = e.cur;
    if (SysError err = move_without_replacing(e.tmp, e.cur)) {
      if (err.fault != Fault::kExists) {
        drop();
        return err;
      }
      // Another export put the same message there meanwhile.
      remove_file(e.tmp);  // a file left over is cleaned by the next export
      e.tmp.clear();
      continue;
    }
    e.moved = true;
  }
  for (const std::string& dir : dirs_) {
    failed = dir + "/cur";
    if (SysError err = sync_directory(failed)) {
      drop();
      return err;
    }
  }
  entries_.clear();
  dirs_.clear();
  bytes_ = 0;
  return {};
}

void MaildirBatch::drop() {
  // What they held is worthless; the failure to report is the one that led
  // here, and a file left in tmp/ is cleaned by the next export.
  for (Entry& e : entries_) {
    e.file = File();
    if (e.moved) {
      remove_file(e.cur);
    } else if (!e.tmp.empty()) {
      remove_file(e.tmp);
    }
  }
  entries_.clear();
  dirs_.clear();
  bytes_ = 0;
}

}  // namespace pkt
