#include "feed/packets_ahead.h"

#include <optional>
#include <system_error>

#include "feed/message_id.h"

namespace pkt {

namespace {

void keep_problem(void* ctx, const Problem& p) {
  static_cast<std::vector<Problem>*>(ctx)->push_back(p);
}

}  // namespace

PacketsAhead::PacketsAhead(std::span<const std::string> packets, PairChoice choice,
                           MessagesAhead::Taken taken, const void* ctx, bool hash,
                           size_t threads, const KeptHashes* kept)
    : packets_(packets), choice_(choice), taken_(taken), ctx_(ctx), hash_(hash), kept_(kept),
      slots_(packets.size()) {
  if (threads > 1) start(threads);
}

bool PacketsAhead::start(size_t threads) {
  window_ = threads;
  for (size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  return !threads_.empty();
}

PacketsAhead::~PacketsAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PacketsAhead::work() {
  for (;;) {
    size_t k;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || taken_next_ < packet_ + window_; });
      if (stop_ || taken_next_ >= slots_.size()) return;
      k = taken_next_++;
    }
    read_packet(k);
  }
}

// Reads packet K into its slot, a piece at a time, up to its last message
// or a file that cannot be read: the read that says so ends the last
// piece.
void PacketsAhead::read_packet(size_t k) {
  Slot& s = slots_[k];
  auto packet = std::make_unique<Packet>();
  const Result opened = open_packet(packets_[k], choice_, *packet);
  Packet& p = *packet;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    s.packet = std::move(packet);
  }
  auto piece = std::make_unique<Piece>();
  if (opened.cannot_run()) {
    piece->reads[0].result = opened;
    piece->count = 1;
    put(s, std::move(piece));
    return;
  }
  {
    // Gone before the last piece is handed over: the packet may go with
    // it.
    PacketMessages messages(p);
    std::optional<KeptHashes::Reader> hashes;
    if (kept_) hashes.emplace(*kept_, k);
    for (;;) {
      Read& r = piece->reads[piece->count++];
      const ProblemSink keep = {keep_problem, &r.problems};
      do {
        r.result = messages.next(r.m, r.got, keep);
      } while (!r.result.cannot_run() && r.got && !taken_(ctx_, r.m));
      if (!r.got || r.result.cannot_run()) break;
      if (hashes && hashes->find(r.m.number, r.m.hash)) {
        r.m.fields.hash = r.m.hash;
      } else if (hash_) {
        r.m.hash = message_hash(r.m.fields);
        r.m.fields.hash = r.m.hash;
      }
      piece->text += r.m.text.size();
      if (piece->count == kPieceMessages || piece->text >= kPieceText) {
        if (!put(s, std::move(piece))) return;
        piece = std::make_unique<Piece>();
      }
    }
  }
  put(s, std::move(piece));
}

// Hands a piece over, once the packet's text not yet taken allows; false
// when the export has stopped.
bool PacketsAhead::put(Slot& s, std::unique_ptr<Piece> piece) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return stop_ || s.text < kAheadText; });
    if (stop_) return false;
    s.text += piece->text;
    s.ready.push_back(std::move(piece));
  }
  changed_.notify_all();
  return true;
}

Result PacketsAhead::next(const PacketMessage*& m, bool& got, const ProblemSink& report) {
  if (threads_.empty()) return next_alone(m, got, report);
  m = nullptr;
  got = false;
  if (ended_) {
    // The packet is done with, its file names with it; the next may be
    // read.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[packet_].packet.reset();
      ++packet_;
    }
    changed_.notify_all();
    piece_.reset();
    next_ = 0;
    ended_ = false;
  }
  if (packet_ >= slots_.size()) return {};
  if (!piece_ || next_ == piece_->count) {
    Slot& s = slots_[packet_];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !s.ready.empty(); });
      piece_ = std::move(s.ready.front());
      s.ready.pop_front();
      s.text -= piece_->text;
    }
    changed_.notify_all();
    next_ = 0;
  }
  Read& r = piece_->reads[next_++];
  for (const Problem& p : r.problems) report(p);
  ended_ = !r.got || r.result.cannot_run();
  got = r.got;
  if (got) m = &r.m;
  return r.result;
}

// One packet after another, each read as MessagesAhead reads it.
Result PacketsAhead::next_alone(const PacketMessage*& m, bool& got, const ProblemSink& report) {
  m = nullptr;
  got = false;
  if (packet_ >= packets_.size()) return {};
  if (!alone_) {
    alone_packet_ = std::make_unique<Packet>();
    if (Result r = open_packet(packets_[packet_], choice_, *alone_packet_); r.cannot_run()) {
      ++packet_;
      return r;
    }
    alone_ = std::make_unique<MessagesAhead>(*alone_packet_, taken_, ctx_, hash_);
  }
  Result r = alone_->next(m, got, report);
  if (!got || r.cannot_run()) {
    alone_.reset();
    alone_packet_.reset();
    ++packet_;
  }
  return r;
}

}  // namespace pkt
