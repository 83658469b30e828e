#include "export/export_command.h"

#include <algorithm>
#include <map>
#include <thread>

#include "archive/sqlite_form.h"
#include "feed/archive_form.h"
#include "feed/folder_lock.h"
#include "feed/folder_name.h"
#include "export/reply_noting.h"
#include "mail/maildir.h"
#include "mail/mbox.h"
#include "mail/mbox_file.h"
#include "mail/mbox_messages.h"
#include "feed/message_id.h"
#include "feed/packets_ahead.h"
#include "feed/read_files.h"
#include "feed/reply_tree.h"
#include "site/html_site.h"
#include "formats/bytes.h"
#include "forms/problem_line.h"
#include "keys/dos_date.h"
#include "platform/file.h"
#include "platform/process.h"

namespace pkt {

// What a form is opened with.
struct ExportPlace {
  const std::string& dest;
  const ExportOptions& options;
  const Cp437& cp;
  const ReadFiles& reads;
  // Shared by the Maildir++ folders of one export.
  MaildirBatch& maildir_batch;
  // The reply trees of the export's messages, for the mail forms; none
  // without threads.
  const ReplyTree* tree;
  Output& out;       // standard output, for an mbox DEST of "-"
  Output& problems;  // standard error
};

namespace {

// How many batches of a single mbox's messages are formatted at once, and
// how many packets are read at once for a form that writes as fast.
constexpr size_t kFormatThreads = 4;
constexpr size_t kReadingThreads = 4;

// The message's links in the export's reply trees, in `links`; none
// without trees.
const ReplyLinks* links_of(const ReplyTree* tree, const ArchiveMessage& m, ReplyLinks& links) {
  return tree && tree->links(message_hash(m), links) ? &links : nullptr;
}

// An mbox: standard output, or a file appended to (mbox_file.h). The
// messages are formatted a batch at a time on threads of their own
// (mbox_messages.h), `workers` batches at once; 0 formats each on this
// thread, its output handed on in pieces, nothing of a message held beyond
// the piece under way.
class MboxForm : public ArchiveForm {
 public:
  MboxForm(Output& out, const Cp437& cp, bool threads, Escapes escapes, const ReplyTree* tree,
           size_t workers)
      : out_(out), messages_(cp, threads, escapes, tree, workers), tree_(tree),
        workers_(workers) {}

  // The trees are looked up by the hash; the batches' threads work it out
  // themselves.
  bool hashes_ahead() const override { return tree_ != nullptr && workers_ == 0; }
  bool reads_side_by_side() const override { return workers_ > 0; }

  Result open_file(const std::string& path, const ReadFiles& reads) {
    if (Result r = file_.open(path, reads, messages_.held()); r.cannot_run()) return r;
    to_ = &file_.out();
    return {};
  }

  Result add(const PacketMessage& m) override {
    messages_.put(*to_, m.fields);
    if (to_ != &out_) {
      file_.keep_lock();
      return file_.written();
    }
    return {};
  }
  // Standard output has each packet's messages as the packet ends; a
  // file, written whole or not at all, has its batches go on from one
  // packet into the next, rather than the formatting threads wait for the
  // last of each packet's.
  Result end_packet() override {
    if (to_ != &out_) return file_.written();
    messages_.flush(*to_);
    to_->flush();
    return {};
  }

  // The file written to the disk and let go; until then, an export that
  // stops leaves it as it was.
  Result finish() override {
    messages_.flush(*to_);
    return to_ != &out_ ? file_.finish() : Result{};
  }
  // finish() in two steps (mbox_file.h), for the mboxes of one folder.
  Result commit() {
    messages_.flush(*to_);
    return file_.commit();
  }
  Result unlock() { return file_.unlock(); }

  Counts counts() const override { return {messages_.added(), messages_.already_there()}; }

 private:
  Output& out_;
  Output* to_ = &out_;
  MboxMessages messages_;
  const ReplyTree* tree_;
  size_t workers_;
  MboxFile file_;
};

// A Maildir's messages reach cur/ a batch at a time (maildir_batch.h),
// the last batch at the end of the export; an export that stops drops the
// batch under way, so what it leaves visible is whole batches.
Result publish(MaildirBatch& batch) {
  std::string failed;
  if (SysError e = batch.publish(failed); e) return cannot_run(failed, e);
  return {};
}

class MaildirForm : public ArchiveForm {
 public:
  MaildirForm(std::string dir, const Cp437& cp, bool threads, Escapes escapes,
              const ReplyTree* tree, MaildirBatch& batch)
      : dir_(std::move(dir)), cp_(cp), threads_(threads), escapes_(escapes), tree_(tree),
        batch_(batch) {}

  Result open() {
    std::string failed;
    if (SysError e = maildir_.open(dir_, failed); e) return cannot_run(failed, e);
    return {};
  }

  Result add(const PacketMessage& m) override {
    std::string failed;
    bool added = false;
    ReplyLinks links;
    if (SysError e = maildir_.add(m.fields, cp_, batch_, added, failed, threads_, escapes_,
                                  links_of(tree_, m.fields, links));
        e) {
      return cannot_run(failed, e);
    }
    ++(added ? counts_.added : counts_.already_there);
    return {};
  }

  Result finish() override { return publish(batch_); }

  Counts counts() const override { return counts_; }

 private:
  Counts counts_;
  std::string dir_;
  const Cp437& cp_;
  bool threads_;
  Escapes escapes_;
  const ReplyTree* tree_;
  MaildirBatch& batch_;
  Maildir maildir_;
};

// One mbox or Maildir++ folder per conference, each made or opened when its
// first message comes. A folder stays open (an mbox locked) until the
// export ends.
class PerConferenceForm : public ArchiveForm {
 public:
  PerConferenceForm(bool maildir, std::string dir, const Cp437& cp, bool threads,
                    Escapes escapes, const ReplyTree* tree, const ReadFiles& reads,
                    MaildirBatch& batch)
      : maildir_(maildir), dir_(std::move(dir)), cp_(cp), threads_(threads), escapes_(escapes),
        tree_(tree), reads_(reads), batch_(batch) {}

  // The directory made where it is missing; for Maildir++, the top folder
  // is a Maildir itself, as mail readers expect.
  //
  // Two exports of mboxes into one directory would each lock the mboxes
  // of the conferences in the order their messages come, and could wait
  // for each other for ever; so the directory's lock file (kDirectoryLock,
  // which mail readers' folder lists leave out, as they do every name
  // beginning with ".") is taken first, waited for as every lock is, and
  // held until the export ends. Maildirs need no lock.
  Result open() {
    std::string failed;
    if (maildir_) {
      Maildir top;
      if (SysError e = top.open(dir_, failed); e) return cannot_run(failed, e);
      return {};
    }
    return lock_export_folder(dir_, kDirectoryLock, lock_);
  }

  bool hashes_ahead() const override { return maildir_ || tree_ != nullptr; }

  Result add(const PacketMessage& m) override {
    const std::string name = conference_folder_name(as_bytes(m.fields.conference));
    auto found = folders_.find(name);
    if (found == folders_.end()) {
      std::unique_ptr<ArchiveForm> folder;
      if (maildir_) {
        auto f = std::make_unique<MaildirForm>(dir_ + "/." + name, cp_, threads_, escapes_,
                                               tree_, batch_);
        if (Result r = f->open(); r.cannot_run()) return r;
        folder = std::move(f);
      } else {
        // One mbox of many: its messages formatted as they come, so that
        // memory does not grow with the number of conferences.
        auto f = std::make_unique<MboxForm>(out_unused_, cp_, threads_, escapes_, tree_, 0);
        if (Result r = f->open_file(dir_ + "/" + name, reads_); r.cannot_run()) return r;
        folder = std::move(f);
      }
      found = folders_.emplace(name, std::move(folder)).first;
    }
    return found->second->add(m);
  }

  Result end_packet() override {
    for (auto& entry : folders_) {
      if (Result r = entry.second->end_packet(); r.cannot_run()) return r;
    }
    return {};
  }

  // Every mbox written to the disk and closed, and the directory's lock
  // let go of, before any mbox is: until then, an export that stops leaves
  // every mbox as it was. For Maildirs, the last batch, which the folders
  // share.
  Result finish() override {
    if (maildir_) return publish(batch_);
    for (auto& entry : folders_) {
      if (Result r = static_cast<MboxForm&>(*entry.second).commit(); r.cannot_run()) return r;
    }
    const std::string lock = dir_ + "/" + std::string(kDirectoryLock);
    if (SysError e = close_file(lock_); e) return cannot_run(lock, e);
    for (auto& entry : folders_) {
      if (Result r = static_cast<MboxForm&>(*entry.second).unlock(); r.cannot_run()) return r;
    }
    return {};
  }

  Counts counts() const override {
    Counts sum;
    for (const auto& entry : folders_) {
      const Counts c = entry.second->counts();
      sum.added += c.added;
      sum.already_there += c.already_there;
    }
    return sum;
  }

  static constexpr std::string_view kDirectoryLock = ".pktdump-lock";

 private:
  bool maildir_;  // Maildir++ folders, else mboxes
  std::string dir_;
  const Cp437& cp_;
  bool threads_;
  Escapes escapes_;
  const ReplyTree* tree_;
  const ReadFiles& reads_;
  MaildirBatch& batch_;
  Output out_unused_;  // an mbox of a folder always writes its file
  File lock_;           // the directory's, for mboxes
  std::map<std::string, std::unique_ptr<ArchiveForm>> folders_;
};

// Where the problems of the messages that cannot be read go, and what
// counts them.
struct ProblemTo {
  Output& problems;
  ExportProgress* progress;
  int64_t& count;
  // The message last reported: a message's problems come together, and it
  // counts once.
  std::string_view file;
  int64_t message = 0;
};

void write_problem(void* ctx, const Problem& p) {
  auto& to = *static_cast<ProblemTo*>(ctx);
  if (to.progress) to.progress->erase();
  put_problem(to.problems, p, nullptr);
  if (p.note || p.message == 0 || (p.message == to.message && p.file == to.file)) return;
  ++to.count;
  to.file = p.file;
  to.message = p.message;
}

// Whether the filter takes the message: its conference, and its date as
// list shows it.
bool taken(const void* ctx, const PacketMessage& m) {
  const auto& filter = *static_cast<const MessageFilter*>(ctx);
  if (filter.takes_all()) return true;
  std::string date;
  if (!format_packed_date(m.fields.date, date)) date.clear();
  return filter.takes(as_bytes(m.fields.conference), date);
}

Result export_packet(ArchiveForm& form, const std::string& arg, PacketsAhead& messages,
                     const ExportOptions& options, Output& problems, Verdict& verdict,
                     ExportTally& tally) {
  Packet packet;
  if (Result r = open_packet(arg, options.choice, packet); r.cannot_run()) return r;
  if (Result r = form.begin_packet(packet); r.cannot_run()) return r;
  ProblemTo problem_to{problems, options.progress, tally.problems, {}, 0};
  const ProblemSink report = {write_problem, &problem_to};
  for (;;) {
    const PacketMessage* m = nullptr;
    bool got = false;
    Result r = messages.next(m, got, report);
    if (r.cannot_run()) return r;
    if (r.verdict == Verdict::kProblems) verdict = Verdict::kProblems;
    if (!got) break;
    if (Result added = form.add(*m); added.cannot_run()) return added;
    if (options.progress) options.progress->message_done();
    // Taken between messages: the one in hand is whole, and what the form
    // undoes is whole messages.
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
  }
  return form.end_packet();
}

// The reply trees of the messages the export takes: every packet read
// once before any message is written, so that a reply finds its parent in
// whichever packet holds it. The writing pass tells the problems.
Result note_replies(std::span<const std::string> packets, const ExportOptions& options,
                    ReplyTree& tree, KeptHashes& kept) {
  const size_t threads = std::min<size_t>(std::thread::hardware_concurrency(), kNotingThreads);
  if (Result r = note_packets(packets, options.choice, taken, &options.filter, threads, tree,
                              &kept);
      r.cannot_run()) {
    return r;
  }
  tree.resolve(threads);
  return {};
}

// Refuses a DEST that is already a file the export reads.
Result refuse_read_file(const std::string& dest, const ReadFiles& reads) {
  File f;
  FileId id;
  if (open_existing(dest, Access::kReadRegular, f) || file_id(f, id)) return {};
  return reads.refuse(dest + ":", id);
}

Escapes escapes(const ExportOptions& options) {
  return options.keep_escapes ? Escapes::kKeep : Escapes::kDrop;
}

Result open_mbox(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  const size_t workers = std::min<size_t>(std::thread::hardware_concurrency(), kFormatThreads);
  auto f = std::make_unique<MboxForm>(place.out, place.cp, place.options.threads,
                                      escapes(place.options), place.tree, workers);
  if (place.dest == "-") {
    FileId id;
    bool is_file = false;
    if (SysError e = stream_file_id(StdStream::kOutput, id, is_file)) {
      return cannot_run("standard output", e);
    }
    if (Result r = place.reads.refuse("standard output", id); is_file && r.cannot_run()) {
      return r;
    }
  } else if (Result r = f->open_file(place.dest, place.reads); r.cannot_run()) {
    return r;
  }
  form = std::move(f);
  return {};
}

Result open_maildir(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  auto f = std::make_unique<MaildirForm>(place.dest, place.cp, place.options.threads,
                                         escapes(place.options), place.tree,
                                         place.maildir_batch);
  if (Result r = f->open(); r.cannot_run()) return r;
  form = std::move(f);
  return {};
}

Result open_folders(bool maildir, const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  auto f = std::make_unique<PerConferenceForm>(maildir, place.dest, place.cp,
                                               place.options.threads, escapes(place.options),
                                               place.tree, place.reads, place.maildir_batch);
  if (Result r = f->open(); r.cannot_run()) return r;
  form = std::move(f);
  return {};
}

Result open_mboxes(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  return open_folders(false, place, form);
}

Result open_maildirs(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  return open_folders(true, place, form);
}

Result open_sqlite(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  return open_sqlite_form(place.dest, place.cp, form);
}

Result open_html(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form) {
  if (Result r = refuse_read_file(place.dest + "/" + kSiteIndexName, place.reads);
      r.cannot_run()) {
    return r;
  }
  return open_html_form(place.dest, place.cp, place.problems, form);
}

// The messages of the packets, which the progress line counts towards; -1
// where a packet cannot be opened, which its export then reports.
int64_t count_messages(std::span<const std::string> packets, PairChoice choice) {
  int64_t total = 0;
  for (const std::string& arg : packets) {
    Packet packet;
    if (open_packet(arg, choice, packet).cannot_run()) return -1;
    total += packet.messages();
  }
  return total;
}

constexpr ExportFormRow kForms[] = {
    {ExportForm::kMbox, "mbox", ExportDest::kFile, open_mbox, open_mboxes},
    {ExportForm::kMaildir, "maildir", ExportDest::kFolder, open_maildir, open_maildirs},
    {ExportForm::kSqlite, "sqlite", ExportDest::kFile, open_sqlite, nullptr},
    {ExportForm::kHtml, "html", ExportDest::kFolder, open_html, nullptr},
};

}  // namespace

std::span<const ExportFormRow> export_forms() { return kForms; }

const ExportFormRow* export_form_named(std::string_view name) {
  for (const ExportFormRow& row : kForms) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

Result export_packets(const ExportFormRow& form, const std::string& dest,
                      std::span<const std::string> packets, const ExportOptions& options,
                      const Cp437& cp, Output& out, Output& problems, ExportTally& tally) {
  ReadFiles reads;
  if (Result r = reads.collect(packets, options.choice); r.cannot_run()) return r;
  // Outlives the forms that fill it; what it holds when the export stops
  // goes with it.
  MaildirBatch maildir_batch;
  ReplyTree replies;
  const bool mail = form.form == ExportForm::kMbox || form.form == ExportForm::kMaildir;
  const ReplyTree* tree = mail && options.threads ? &replies : nullptr;
  const ExportPlace place{dest, options, cp, reads, maildir_batch, tree, out, problems};
  // A file DEST is refused before it is opened when the export reads it;
  // an mbox of a conference's, or a website's index, when its form comes
  // to open it.
  if (!options.per_conference && form.dest == ExportDest::kFile && dest != "-") {
    if (Result r = refuse_read_file(dest, reads); r.cannot_run()) return r;
  }
  std::unique_ptr<ArchiveForm> archive;
  const FormOpener open = options.per_conference ? form.open_per_conference : form.open;
  if (Result r = open(place, archive); r.cannot_run()) return r;
  // The noting's hashes, for the writing.
  KeptHashes kept(packets.size());
  if (tree) {
    if (Result r = note_replies(packets, options, replies, kept); r.cannot_run()) return r;
  }
  if (options.progress && options.filter.takes_all()) {
    options.progress->set_total(count_messages(packets, options.choice));
  }
  Verdict verdict = Verdict::kAllWell;
  const size_t readers =
      archive->reads_side_by_side()
          ? std::min<size_t>(std::thread::hardware_concurrency(), kReadingThreads)
          : 1;
  PacketsAhead messages(packets, options.choice, taken, &options.filter, archive->hashes_ahead(),
                        readers, tree ? &kept : nullptr);
  for (const std::string& arg : packets) {
    Result r = export_packet(*archive, arg, messages, options, problems, verdict, tally);
    problems.flush();
    if (r.cannot_run()) return r;
  }
  // What the form writes at the end (a website's pages) takes as long as
  // it takes, with nothing on the line.
  if (options.progress) options.progress->erase();
  if (Result r = archive->finish(); r.cannot_run()) return r;
  const ArchiveForm::Counts counts = archive->counts();
  tally.added = counts.added;
  tally.already_there = counts.already_there;
  return {verdict, {}};
}

}  // namespace pkt
