#include "feed/messages_ahead.h"

#include <system_error>

#include "feed/message_id.h"

namespace pkt {

namespace {

void keep_problem(void* ctx, const Problem& p) {
  static_cast<std::vector<Problem>*>(ctx)->push_back(p);
}

// Whether a read ends the messages: past the last, or a file that cannot
// be read.
bool ends(const Result& result, bool got) { return !got || result.cannot_run(); }

}  // namespace

MessagesAhead::MessagesAhead(Packet& p, Taken taken, const void* ctx, bool hash)
    : messages_(p), taken_(taken), ctx_(ctx), hash_(hash) {
  try {
    reader_ = std::thread([this] { read_ahead(); });
  } catch (const std::system_error&) {
    return;
  }
  threaded_ = true;
}

MessagesAhead::~MessagesAhead() {
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

// Reads up to the next message taken, the end, or a file that cannot be
// read.
void MessagesAhead::read_into(Read& r, const ProblemSink& report) {
  do {
    r.result = messages_.next(r.m, r.got, report);
  } while (!r.result.cannot_run() && r.got && !taken_(ctx_, r.m));
  if (!r.got || !hash_) return;
  r.m.hash = message_hash(r.m.fields);
  r.m.fields.hash = r.m.hash;
}

void MessagesAhead::read_ahead() {
  for (int i = 0;; i ^= 1) {
    Batch& b = batches_[i];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return stop_ || (!b.full && (!batches_[i ^ 1].full || batches_[i ^ 1].text <= kAheadText));
      });
      if (stop_) return;
    }
    b.count = 0;
    b.text = 0;
    bool last = false;
    while (!last && b.count < kBatchMessages && b.text < kBatchText) {
      Read& r = b.reads[b.count++];
      r.problems.clear();
      read_into(r, {keep_problem, &r.problems});
      if (r.got) b.text += r.m.text.size();
      last = ends(r.result, r.got);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      b.full = true;
    }
    changed_.notify_all();
    if (last) return;
  }
}

// The export is done with the batch: the reader may fill it again. A
// message larger than most leaves no storage of its size behind.
void MessagesAhead::give_back(Batch& b) {
  for (size_t i = 0; i < b.count; ++i) {
    std::string& text = b.reads[i].m.text;
    if (text.capacity() > kKeptText) std::string().swap(text);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    b.full = false;
  }
  changed_.notify_all();
}

Result MessagesAhead::next(const PacketMessage*& m, bool& got, const ProblemSink& report) {
  m = nullptr;
  if (!threaded_) {
    Read& r = batches_[0].reads[0];
    read_into(r, report);
    got = r.got;
    if (got) m = &r.m;
    return r.result;
  }
  Batch* b = &batches_[taking_];
  if (ended_) {
    // The reader has stopped; the answer stays what it was.
    got = false;
    return b->reads[next_ - 1].result;
  }
  if (holding_ && next_ == b->count) {
    give_back(*b);
    holding_ = false;
    taking_ ^= 1;
    next_ = 0;
    b = &batches_[taking_];
  }
  if (!holding_) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return b->full; });
    holding_ = true;
  }
  Read& r = b->reads[next_++];
  for (const Problem& p : r.problems) report(p);
  ended_ = ends(r.result, r.got);
  got = r.got;
  if (got) m = &r.m;
  return r.result;
}

}  // namespace pkt
