#include "mail/mbox_file.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "mail/mbox_ids.h"

#include "platform/dot_lock.h"
#include "platform/lock_wait.h"
#include "platform/process.h"

namespace pkt {

namespace {

// How often the dot-lock's time is renewed.
constexpr int64_t kTouchSeconds = 60;

// How much of the file is read at once for its ids.
constexpr size_t kReadBlock = 1 << 20;

int64_t steady_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Result interrupted_waiting(const std::string& path) {
  return {Verdict::kCannotRun, path + ": interrupted while waiting for its lock"};
}

}  // namespace

MboxFile::MboxFile() {
  out_.write = &MboxFile::write_file;
  out_.ctx = this;
}

MboxFile::~MboxFile() { undo(); }

void MboxFile::write_file(void* ctx, std::string_view bytes) {
  auto& f = *static_cast<MboxFile*>(ctx);
  if (f.error_) return;
  f.error_ = write_all(f.file_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The disk writes while the export goes on, rather than all at the end:
  // the flush of finish() then has little left to wait for.
  f.unhinted_ += bytes.size();
  if (f.unhinted_ >= kWritebackBytes) {
    start_writeback(f.file_);
    f.unhinted_ = 0;
  }
}

Result MboxFile::written() const { return error_ ? fail(error_) : Result{}; }

Result MboxFile::open(const std::string& path, const ReadFiles& reads, MessageIdSet& held) {
  path_ = path;
  lock_path_ = path + ".lock";
  if (SysError e = create_file(path, file_)) return fail(e);
  FileId id;
  if (SysError e = file_id(file_, id)) return fail(e);
  if (Result r = reads.refuse(path + ":", id); r.cannot_run()) {
    file_ = File();
    return r;
  }
  const std::string notice =
      "pktdump: waiting for " + path + ", which another program has locked (Ctrl-C gives up)\n";
  if (Result r = lock(notice); r.cannot_run()) {
    release();
    return r;
  }
  if (SysError e = file_size(file_, start_size_)) return fail(e);
  appending_ = true;
  if (Result r = read_ids(held); r.cannot_run()) return r;
  if (SysError e = seek_to(file_, start_size_)) return fail(e);
  return end_with_line_end();
}

Result MboxFile::read_ids(MessageIdSet& held) {
  MboxIds ids(held);
  std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(start_size_, kReadBlock)));
  for (int64_t at = 0; at < start_size_;) {
    // A large mbox takes a while to read: the user may give up meanwhile.
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
    const size_t want = static_cast<size_t>(std::min<int64_t>(start_size_ - at, kReadBlock));
    size_t got = 0;
    if (SysError e = read_at_most(file_, at, block.data(), want, got)) return fail(e);
    if (got != want) return fail(fault_of(Fault::kShortRead));
    ids.feed(std::string_view(reinterpret_cast<const char*>(block.data()), got));
    at += static_cast<int64_t>(got);
  }
  ids.end();
  return {};
}

Result MboxFile::lock(const std::string& notice) {
  // One wait for the three: the notice is said once, whichever holds it.
  LockWait wait(notice);
  bool taken = false;
  uint64_t dead_holder = 0;
  if (SysError e = wait_for_lock(
          wait, [&](bool& t) { return try_dot_lock(lock_path_, t, dead_holder); }, taken)) {
    return cannot_run(lock_path_, e);
  }
  // Said, as the lock taken over is someone's trace of a run that died.
  if (taken && dead_holder != 0) {
    write_stream(StdStream::kError, "pktdump: " + lock_path_ + ": taken over from process " +
                                        std::to_string(dead_holder) +
                                        ", which no longer runs\n");
  }
  if (!taken) return interrupted_waiting(path_);
  dot_locked_ = true;
  lock_touched_ = steady_seconds();
  for (auto* try_lock : {&try_lock_records, &try_lock_exclusive}) {
    if (SysError e = wait_for_lock(
            wait, [&](bool& t) { return try_lock(file_, t); }, taken)) {
      return fail(e);
    }
    if (!taken) return interrupted_waiting(path_);
  }
  return {};
}

Result MboxFile::end_with_line_end() {
  if (start_size_ == 0) return {};
  uint8_t last[2] = {};
  const size_t want = start_size_ >= 2 ? 2 : 1;
  size_t got = 0;
  if (SysError e = read_at_most(file_, start_size_ - static_cast<int64_t>(want), last, want, got)) {
    return fail(e);
  }
  if (got != want) return fail(fault_of(Fault::kShortRead));
  // Reading may have moved the position (Windows); the writes go at the end.
  if (SysError e = seek_to(file_, start_size_)) return fail(e);
  const bool ends_line = last[want - 1] == '\n';
  const bool ends_blank = ends_line && want == 2 && last[0] == '\n';
  if (!ends_line) {
    out_.put("\n\n");
  } else if (!ends_blank) {
    out_.put('\n');
  }
  return {};
}

void MboxFile::keep_lock() {
  const int64_t now = steady_seconds();
  if (now - lock_touched_ < kTouchSeconds) return;
  lock_touched_ = now;
  touch_dot_lock(lock_path_);  // a failure here costs nothing yet: the lock is still held
}

Result MboxFile::finish() {
  if (Result r = commit(); r.cannot_run()) return r;
  return unlock();
}

Result MboxFile::commit() {
  out_.flush();
  if (Result r = written(); r.cannot_run()) return r;
  if (SysError e = flush_file(file_)) return fail(e);
  // Closing lets go of flock's and fcntl's locks together; the dot-lock
  // stays, and with it the undo.
  appending_ = false;
  closed_ = true;
  if (SysError e = close_file(file_)) return fail(e);
  return {};
}

Result MboxFile::unlock() {
  closed_ = false;
  const bool held = dot_locked_;
  dot_locked_ = false;
  if (!held) return {};
  if (SysError e = remove_dot_lock(lock_path_)) return cannot_run(lock_path_, e);
  return {};
}

void MboxFile::undo() {
  if (file_.is_open() && appending_) {
    out_.pending.clear();
    truncate_file(file_, start_size_);
    flush_file(file_);
  } else if (closed_) {
    // Committed but not let go of: still ours under the dot-lock, opened
    // again to be cut back. What fails here is past telling, as the export
    // has already failed.
    File again;
    if (!open_existing(path_, Access::kReadWrite, again)) {
      truncate_file(again, start_size_);
      flush_file(again);
      close_file(again);
    }
  }
  release();
}

void MboxFile::release() {
  appending_ = false;
  closed_ = false;
  file_ = File();
  if (dot_locked_) remove_dot_lock(lock_path_);
  dot_locked_ = false;
}

}  // namespace pkt
