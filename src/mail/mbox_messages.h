// The messages of one export into one mbox, each written once: a message
// whose Message-ID the mbox holds already, or that the export wrote
// before, is left out.
//
// Formatting a message (its hash, its links in the reply trees, its
// headers, its text as UTF-8) costs several times writing it, so it may be
// done on other threads: the messages put are copied into a batch, a full
// batch is formatted on a thread of its own, and the formatted batches are
// written by the thread that puts, in the order they were put, each
// message's id looked up in the held ones only then. So the mbox is the
// same bytes whichever thread formats what.
//
// Memory: a batch ends at kBatchMessages messages or once its texts reach
// kBatchText bytes; at most `workers` batches are formatted at once besides
// the one being filled, each holding its messages' copy and their
// formatted bytes (a text's UTF-8 takes up to three bytes for each of its
// own). So about 2 * (workers + 1) * kBatchText and the largest message
// the format allows, a few times over, whatever the number of messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "feed/archive_message.h"
#include "feed/reply_tree.h"
#include "forms/output.h"
#include "mail/mbox.h"
#include "mail/message_id_set.h"
#include "platform/cp437.h"

namespace pkt {

class MboxMessages {
 public:
  // A message with no real date takes the time this is made. `tree`: the
  // reply trees the links come from, none without. `workers`: how many
  // batches are formatted at once on threads of their own; 0 formats and
  // writes each message as it is put.
  MboxMessages(const Cp437& cp, bool threads, Escapes escapes, const ReplyTree* tree = nullptr,
               size_t workers = 0);
  // Waits for the batches under way; what they hold is not written.
  ~MboxMessages();
  MboxMessages(const MboxMessages&) = delete;
  MboxMessages& operator=(const MboxMessages&) = delete;

  // The ids the mbox holds, given before the first message is put
  // (mbox_file.h); none for standard output.
  MessageIdSet& held() { return held_; }

  // Takes the message, which need not outlive the call; it is written to
  // `out` unless its id is held, now or by a later put() or flush().
  void put(Output& out, const ArchiveMessage& m);
  // Every message put so far is written to `out` (and held in its pieces
  // until `out` is flushed).
  void flush(Output& out);

  // The messages written, and those left out as held.
  int64_t added() const { return added_; }
  int64_t already_there() const { return already_there_; }

  static constexpr size_t kBatchMessages = 256;
  static constexpr size_t kBatchText = size_t{1} << 20;

 private:
  struct Batch;

  void write(Output& out, const MessageIdDigest& digest, std::string_view bytes);
  void send();
  void write_batch(Output& out, Batch& b);

  const Cp437& cp_;
  MboxStyle style_;
  const ReplyTree* tree_;
  size_t workers_;
  MessageIdSet held_;
  int64_t added_ = 0;
  int64_t already_there_ = 0;
  std::unique_ptr<Batch> filling_;
  std::deque<std::unique_ptr<Batch>> sent_;  // oldest first
};

}  // namespace pkt
