/*
 * Notes the messages of a list of packets into a reply tree, either on the calling thread alone or
 * spread over worker threads. Each worker claims the next packet index, reads it through
 * note_packet and pushes batches of notes into that packet's slot under one mutex. The calling
 * thread drains the slots strictly in packet order and adds their notes to the tree. One condition
 * variable wakes both sides whenever a slot, the claim window or the stop flag changes.
 */
#include "export/reply_noting.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace pkt {

namespace {

using Notes = std::vector<ReplyTree::Note>;

// Counts a batch as each note's own size plus its print_bytes; the same batch is added to and
// taken from a slot's count, so that count returns to zero.
size_t bytes_of(const Notes& notes) {
  size_t bytes = 0;
  for (const ReplyTree::Note& n : notes) bytes += sizeof n + n.print_bytes();
  return bytes;
}

// Reads packet K, handing its notes to `put` a batch at a time and its
// messages' hashes to `kept`; false from `put` stops it.
template <typename Put>
Result note_packet(std::span<const std::string> packets, size_t k, PairChoice choice,
                   MessagesAhead::Taken taken, const void* ctx, KeptHashes* kept, Put put) {
  const std::string& arg = packets[k];
  const ProblemSink quiet = {[](void*, const Problem&) {}, nullptr};
  Packet packet;
  // A packet that cannot be opened ends with that result before anything is put.
  if (Result r = open_packet(arg, choice, packet); r.cannot_run()) return r;
  MessagesAhead messages(packet, taken, ctx, true);
  Notes batch;
  for (;;) {
    const PacketMessage* m = nullptr;
    bool got = false;
    if (Result r = messages.next(m, got, quiet); r.cannot_run()) return r;
    if (!got) break;
    // On the threaded path, workers call kept at the same time, keyed by packet index and message
    // number.
    if (kept) kept->keep(k, m->number, m->hash);
    batch.push_back(ReplyTree::note(m->fields));
    // The unfinished batch is dropped; the interrupt verdict stops the caller.
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
    if (batch.size() == kNoteBatch) {
      // A false put means the side-by-side run is stopping, so the packet ends quietly.
      if (!put(std::move(batch))) return {};
      batch = {};
    }
  }
  // The last short batch; nothing follows, so its answer does not matter.
  if (!batch.empty()) put(std::move(batch));
  return {};
}

// The packets shared out among threads, their notes taken back in order.
class SideBySide {
 public:
  // One slot per packet, sized once and never resized, so workers can hold a Slot reference
  // without the lock.
  SideBySide(std::span<const std::string> packets, PairChoice choice,
             MessagesAhead::Taken taken, const void* ctx, KeptHashes* kept)
      : packets_(packets), choice_(choice), taken_(taken), ctx_(ctx), kept_(kept),
        slots_(packets.size()) {}

  // Starts up to `threads` threads; false when none could start.
  bool start(size_t threads) {
    // With 4 threads the window is 8: with nothing added, packets 0 to 7 can be claimed, and
    // packet 8 waits until packet 0 is fully added.
    window_ = 2 * threads;
    for (size_t i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // The threads already started still claim every packet in turn, so fewer threads only slow
        // the work down.
        break;
      }
    }
    return !threads_.empty();
  }

  ~SideBySide() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Wakes workers waiting on the window or on a full slot; their put then returns false, so
      // join returns once each finishes its current read.
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Adds every packet's notes to the tree, in order.
  Result add_all(ReplyTree& tree) {
    for (size_t k = 0; k < slots_.size(); ++k) {
      for (;;) {
        Notes notes;
        Result result;
        bool done = false;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          Slot& s = slots_[k];
          changed_.wait(lock, [&] { return !s.ready.empty() || s.done; });
          if (!s.ready.empty()) {
            notes = std::move(s.ready.front());
            s.ready.pop_front();
            // Frees room in the slot so that its worker can put the next batch.
            s.bytes -= bytes_of(notes);
          } else {
            done = true;
            result = s.result;
            // Widens the claim window by one packet.
            added_ = k + 1;
          }
        }
        changed_.notify_all();
        // The notes are added outside the lock, so the workers keep noting meanwhile.
        for (ReplyTree::Note& n : notes) tree.add(std::move(n));
        if (!done) continue;
        // The first unreadable packet stops the run; destroying the object then stops the workers.
        if (result.cannot_run()) return result;
        break;
      }
    }
    return {};
  }

 private:
  struct Slot {
    std::deque<Notes> ready;
    size_t bytes = 0;
    bool done = false;
    Result result;
  };

  void work() {
    for (;;) {
      size_t k;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next_ < added_ + window_; });
        if (stop_ || next_ >= slots_.size()) return;
        k = next_++;
      }
      Slot& s = slots_[k];
      const auto put = [&](Notes&& notes) {
        const size_t bytes = bytes_of(notes);
        {
          std::unique_lock<std::mutex> lock(mutex_);
          // The check comes before adding, so a slot holding 900 KiB still takes a 200 KiB batch
          // and briefly exceeds kAheadBytes.
          changed_.wait(lock, [&] { return stop_ || s.bytes < kAheadBytes; });
          if (stop_) return false;
          s.bytes += bytes;
          s.ready.push_back(std::move(notes));
        }
        changed_.notify_all();
        return true;
      };
      Result result = note_packet(packets_, k, choice_, taken_, ctx_, kept_, put);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.result = std::move(result);
        s.done = true;
      }
      changed_.notify_all();
    }
  }

  std::span<const std::string> packets_;
  PairChoice choice_;
  MessagesAhead::Taken taken_;
  const void* ctx_;
  KeptHashes* kept_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  size_t next_ = 0;   // the next packet a thread takes
  size_t added_ = 0;  // the packets whose notes are all in the tree
  size_t window_ = 0;  // packets taken ahead of the one being added
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

Result note_packets(std::span<const std::string> packets, PairChoice choice,
                    MessagesAhead::Taken taken, const void* ctx, size_t threads,
                    ReplyTree& tree, KeptHashes* kept) {
  // Zero or one thread, or a single packet, takes the sequential loop.
  threads = std::min(threads, packets.size());
  if (threads > 1) {
    SideBySide side(packets, choice, taken, ctx, kept);
    // If no thread starts, control falls through to the sequential loop.
    if (side.start(threads)) return side.add_all(tree);
  }
  for (size_t k = 0; k < packets.size(); ++k) {
    const auto put = [&](Notes&& notes) {
      for (ReplyTree::Note& n : notes) tree.add(std::move(n));
      return true;
    };
    if (Result r = note_packet(packets, k, choice, taken, ctx, kept, put); r.cannot_run()) {
      return r;
    }
  }
  return {};
}

}  // namespace pkt
