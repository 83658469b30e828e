#include "site/html_page_file.h"

#include <algorithm>
#include <vector>

#include "feed/sha256.h"
#include "platform/directory.h"
#include "platform/process.h"

namespace pkt {

void PageFile::begin(std::string path) {
  path_ = std::move(path);
  out.clear();
  spilled_ = 0;
  spilled_hash_.emplace();
}

// `path` is often temp_ itself: named before temp_ is cleared.
Result PageFile::fail(const std::string& path, const SysError& e) {
  Result failed = cannot_run(path, e);
  file_ = File();
  if (!temp_.empty()) {
    remove_file(temp_);
    temp_.clear();
  }
  return failed;
}

// An interrupt is taken before a page goes in place: the page there stays
// as it was, whole, and its mark is left for the next export.
Result PageFile::stopped() {
  fail(path_, {});
  return {Verdict::kCannotRun, "interrupted"};
}

Result PageFile::open_temp() {
  static const std::string suffix = ".tmp-" + std::to_string(process_id());
  temp_ = path_ + suffix;
  SysError e = create_new_file(temp_, file_);
  // A temporary file of an export that was killed with this same process
  // number is the only thing that can be in the way.
  if (e.fault == Fault::kExists) {
    if (e = remove_file(temp_); !e) e = create_new_file(temp_, file_);
  }
  if (e) return fail(temp_, e);
  return {};
}

Result PageFile::write_out() {
  if (SysError e = write_all(file_, reinterpret_cast<const uint8_t*>(out.data()), out.size()); e) {
    return fail(temp_, e);
  }
  spilled_ += static_cast<int64_t>(out.size());
  out.clear();
  // A large message grew it far past kHeld: let go of that, or every
  // thread would keep the room of the largest page it ever wrote.
  if (out.capacity() > 4 * kHeld) std::string().swap(out);
  return {};
}

Result PageFile::spill() {
  if (out.size() < kHeld) return {};
  if (interrupt_requested()) return stopped();
  if (temp_.empty()) {
    if (Result r = open_temp(); r.cannot_run()) return r;
  }
  spilled_hash_->update(out);
  return write_out();
}

// Whether the file at path_ holds exactly the page: what was spilled to
// the temporary file, then `out`.
Result PageFile::same_as_file(bool& same) {
  same = false;
  File old;
  bool there = false;
  if (SysError e = path_exists(path_, there); e) return cannot_run(path_, e);
  if (!there) return {};
  if (SysError e = open_existing(path_, Access::kReadRegular, old); e) return cannot_run(path_, e);
  int64_t size = 0;
  if (SysError e = file_size(old, size); e) return cannot_run(path_, e);
  if (size != spilled_ + static_cast<int64_t>(out.size())) return {};
  std::vector<uint8_t> a(64 * 1024);
  // What went to the temporary file is known by its hash: the file is
  // written, never read back.
  int64_t at = 0;
  if (spilled_ > 0) {
    Sha256 old_hash;
    while (at < spilled_) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(spilled_ - at, a.size()));
      if (SysError e = read_exact_at(old, at, a.data(), n); e) return cannot_run(path_, e);
      old_hash.update(std::span<const uint8_t>(a.data(), n));
      at += static_cast<int64_t>(n);
    }
    // Compared once: the page is then written or dropped.
    if (old_hash.finish() != spilled_hash_->finish()) return {};
  }
  for (size_t done = 0; done < out.size();) {
    const size_t n = std::min(out.size() - done, a.size());
    if (SysError e = read_exact_at(old, at, a.data(), n); e) return cannot_run(path_, e);
    if (!std::equal(a.begin(), a.begin() + static_cast<ptrdiff_t>(n),
                    reinterpret_cast<const uint8_t*>(out.data()) + done)) {
      return {};
    }
    done += n;
    at += static_cast<int64_t>(n);
  }
  same = true;
  return {};
}

Result PageFile::end(bool& changed) {
  changed = false;
  if (interrupt_requested()) return stopped();
  bool same = false;
  if (Result r = same_as_file(same); r.cannot_run()) {
    fail(path_, {});
    return r;
  }
  if (same) {
    out.clear();
    if (temp_.empty()) return {};
    file_ = File();
    const std::string temp = std::move(temp_);
    temp_.clear();
    if (SysError e = remove_file(temp); e) return cannot_run(temp, e);
    return {};
  }
  if (temp_.empty()) {
    if (Result r = open_temp(); r.cannot_run()) return r;
  }
  if (Result r = write_out(); r.cannot_run()) return r;
  // The pages are made durable together at the end of the export; their
  // writing to the disk starts now, so that less is left to wait for then.
  start_writeback(file_);
  if (SysError e = close_file(file_); e) return fail(temp_, e);
  if (SysError e = replace_file(temp_, path_); e) return fail(path_, e);
  temp_.clear();
  changed = true;
  return {};
}

}  // namespace pkt
