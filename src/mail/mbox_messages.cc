#include "mail/mbox_messages.h"

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "feed/mail_date.h"
#include "feed/message_id.h"

namespace pkt {

namespace {

// Every text a message views, in one order: a batch keeps them one after
// another in that order.
template <typename F>
void each_text(ArchiveMessage& m, F f) {
  f(m.from);
  f(m.to);
  f(m.subject);
  f(m.conference);
  for (std::string_view& node : m.node) f(node);
  f(m.stored_date);
  f(m.text);
  f(m.hash);
}

struct Formatted {
  std::string id;
  ReplyLinks links;
  bool linked = false;
};

// The message's id and its links, the hash worked out once for both.
void work_out(const ArchiveMessage& m, const ReplyTree* tree, Formatted& f) {
  const std::string hash = message_hash(m);
  f.id = message_id_of_hash(hash);
  f.linked = tree && tree->links(hash, f.links);
}

void append(void* ctx, std::string_view bytes) { static_cast<std::string*>(ctx)->append(bytes); }

}  // namespace

struct MboxMessages::Batch {
  // The messages' texts, one after another; the messages view them once
  // the batch is sent.
  std::string texts;
  std::vector<ArchiveMessage> messages;
  // The formatted messages, one after another: each one's id and where it
  // ends in `bytes`.
  std::string bytes;
  struct Done {
    MessageIdDigest digest;
    size_t end;
  };
  std::vector<Done> done;
  std::thread thread;  // formatting it, where it has a thread of its own

  ~Batch() {
    if (thread.joinable()) thread.join();
  }

  void format(const Cp437& cp, const MboxStyle& style, const ReplyTree* tree) {
    size_t at = 0;
    for (ArchiveMessage& m : messages) {
      each_text(m, [&](std::string_view& text) {
        text = std::string_view(texts).substr(at, text.size());
        at += text.size();
      });
    }
    Output out;
    out.write = append;
    out.ctx = &bytes;
    Formatted f;
    for (const ArchiveMessage& m : messages) {
      work_out(m, tree, f);
      put_mbox_message(out, m, f.id, cp, style, f.linked ? &f.links : nullptr);
      out.flush();
      done.push_back({message_id_digest(f.id), bytes.size()});
    }
  }
};

MboxMessages::MboxMessages(const Cp437& cp, bool threads, Escapes escapes, const ReplyTree* tree,
                           size_t workers)
    : cp_(cp), tree_(tree), workers_(workers) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  style_ = {threads, escapes,
            asctime_at(std::chrono::duration_cast<std::chrono::seconds>(now).count())};
}

MboxMessages::~MboxMessages() = default;

void MboxMessages::write(Output& out, const MessageIdDigest& digest, std::string_view bytes) {
  if (!held_.insert(digest)) {
    ++already_there_;
    return;
  }
  out.put(bytes);
  ++added_;
}

void MboxMessages::put(Output& out, const ArchiveMessage& m) {
  if (workers_ == 0) {
    Formatted f;
    work_out(m, tree_, f);
    if (!held_.insert(message_id_digest(f.id))) {
      ++already_there_;
      return;
    }
    put_mbox_message(out, m, f.id, cp_, style_, f.linked ? &f.links : nullptr);
    ++added_;
    return;
  }
  if (!filling_) filling_ = std::make_unique<Batch>();
  Batch& b = *filling_;
  ArchiveMessage copy = m;
  each_text(copy, [&](std::string_view& text) { b.texts += text; });
  b.messages.push_back(copy);
  if (b.messages.size() < kBatchMessages && b.texts.size() < kBatchText) return;
  if (sent_.size() == workers_) {
    write_batch(out, *sent_.front());
    sent_.pop_front();
  }
  send();
}

// The batch being filled goes to a thread of its own; where none can
// start, it is formatted here.
void MboxMessages::send() {
  Batch& b = *filling_;
  try {
    b.thread = std::thread([&b, this] { b.format(cp_, style_, tree_); });
  } catch (const std::system_error&) {
    b.format(cp_, style_, tree_);
  }
  sent_.push_back(std::move(filling_));
}

void MboxMessages::write_batch(Output& out, Batch& b) {
  if (b.thread.joinable()) b.thread.join();
  size_t start = 0;
  for (const Batch::Done& d : b.done) {
    write(out, d.digest, std::string_view(b.bytes).substr(start, d.end - start));
    start = d.end;
  }
}

void MboxMessages::flush(Output& out) {
  if (filling_) send();
  for (; !sent_.empty(); sent_.pop_front()) write_batch(out, *sent_.front());
}

}  // namespace pkt
