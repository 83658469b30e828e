#include "export/export_command.h"

#include <map>

#include "archive/sqlite_form.h"
#include "feed/archive_form.h"
#include "feed/folder_lock.h"
#include "feed/folder_name.h"
#include "mail/maildir.h"
#include "mail/mbox.h"
#include "mail/mbox_file.h"
#include "feed/messages_ahead.h"
#include "feed/read_files.h"
#include "site/html_site.h"
#include "formats/bytes.h"
#include "forms/problem_line.h"
#include "keys/dos_date.h"
#include "platform/file.h"
#include "platform/process.h"

namespace pkt {

namespace {

// An mbox: standard output, or a file appended to (mbox_file.h). The
// output is handed on in pieces; nothing of a message is held beyond the
// piece under way.
class MboxForm : public ArchiveForm {
 public:
  MboxForm(Output& out, const Cp437& cp, bool threads) : out_(out), cp_(cp), threads_(threads) {}

  bool hashes_ahead() const override { return false; }

  Result open_file(const std::string& path, const ReadFiles& reads) {
    if (Result r = file_.open(path, reads); r.cannot_run()) return r;
    to_ = &file_.out();
    return {};
  }

  Result add(const PacketMessage& m) override {
    put_mbox_message(*to_, m.fields, cp_, threads_);
    if (to_ != &out_) {
      file_.keep_lock();
      return file_.written();
    }
    return {};
  }
  Result end_packet() override {
    to_->flush();
    return to_ != &out_ ? file_.written() : Result{};
  }

  // The file written to the disk and let go; until then, an export that
  // stops leaves it as it was.
  Result finish() override { return to_ != &out_ ? file_.finish() : Result{}; }
  // finish() in two steps (mbox_file.h), for the mboxes of one folder.
  Result commit() { return file_.commit(); }
  Result unlock() { return file_.unlock(); }

 private:
  Output& out_;
  Output* to_ = &out_;
  const Cp437& cp_;
  bool threads_;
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
  MaildirForm(std::string dir, const Cp437& cp, bool threads, MaildirBatch& batch)
      : dir_(std::move(dir)), cp_(cp), threads_(threads), batch_(batch) {}

  Result open() {
    std::string failed;
    if (SysError e = maildir_.open(dir_, failed); e) return cannot_run(failed, e);
    return {};
  }

  Result add(const PacketMessage& m) override {
    std::string failed;
    bool added = false;
    if (SysError e = maildir_.add(m.fields, cp_, batch_, added, failed, threads_); e) {
      return cannot_run(failed, e);
    }
    return {};
  }

  Result finish() override { return publish(batch_); }

 private:
  std::string dir_;
  const Cp437& cp_;
  bool threads_;
  MaildirBatch& batch_;
  Maildir maildir_;
};

// One mbox or Maildir++ folder per conference, each made or opened when its
// first message comes. A folder stays open (an mbox locked) until the
// export ends.
class PerConferenceForm : public ArchiveForm {
 public:
  PerConferenceForm(ExportForm form, std::string dir, const Cp437& cp, bool threads,
                    const ReadFiles& reads, MaildirBatch& batch)
      : form_(form), dir_(std::move(dir)), cp_(cp), threads_(threads), reads_(reads),
        batch_(batch) {}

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
    if (form_ == ExportForm::kMaildir) {
      Maildir top;
      if (SysError e = top.open(dir_, failed); e) return cannot_run(failed, e);
      return {};
    }
    return lock_export_folder(dir_, kDirectoryLock, lock_);
  }

  bool hashes_ahead() const override { return form_ == ExportForm::kMaildir; }

  Result add(const PacketMessage& m) override {
    const std::string name = conference_folder_name(as_bytes(m.fields.conference));
    auto found = folders_.find(name);
    if (found == folders_.end()) {
      std::unique_ptr<ArchiveForm> folder;
      if (form_ == ExportForm::kMaildir) {
        auto f = std::make_unique<MaildirForm>(dir_ + "/." + name, cp_, threads_, batch_);
        if (Result r = f->open(); r.cannot_run()) return r;
        folder = std::move(f);
      } else {
        auto f = std::make_unique<MboxForm>(out_unused_, cp_, threads_);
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
    if (form_ == ExportForm::kMaildir) return publish(batch_);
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

  static constexpr std::string_view kDirectoryLock = ".pktdump-lock";

 private:
  ExportForm form_;
  std::string dir_;
  const Cp437& cp_;
  bool threads_;
  const ReadFiles& reads_;
  MaildirBatch& batch_;
  Output out_unused_;  // an mbox of a folder always writes its file
  File lock_;           // the directory's, for mboxes
  std::map<std::string, std::unique_ptr<ArchiveForm>> folders_;
};

void write_problem(void* ctx, const Problem& p) {
  put_problem(*static_cast<Output*>(ctx), p, nullptr);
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

Result export_packet(ArchiveForm& form, const std::string& arg, const ExportOptions& options,
                     Output& problems, Verdict& verdict) {
  Packet packet;
  if (Result r = open_packet(arg, options.choice, packet); r.cannot_run()) return r;
  if (Result r = form.begin_packet(packet); r.cannot_run()) return r;
  MessagesAhead messages(packet, taken, &options.filter, form.hashes_ahead());
  const ProblemSink report = {write_problem, &problems};
  for (;;) {
    const PacketMessage* m = nullptr;
    bool got = false;
    Result r = messages.next(m, got, report);
    if (r.cannot_run()) return r;
    if (r.verdict == Verdict::kProblems) verdict = Verdict::kProblems;
    if (!got) break;
    if (Result added = form.add(*m); added.cannot_run()) return added;
    // Taken between messages: the one in hand is whole, and what the form
    // undoes is whole messages.
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
  }
  return form.end_packet();
}

// Refuses a database that is already a file the export reads.
Result refuse_read_file(const std::string& dest, const ReadFiles& reads) {
  File f;
  FileId id;
  if (open_existing(dest, Access::kReadRegular, f) || file_id(f, id)) return {};
  return reads.refuse(dest + ":", id);
}

}  // namespace

bool export_form_named(std::string_view name, ExportForm& form) {
  if (name == "mbox") {
    form = ExportForm::kMbox;
  } else if (name == "maildir") {
    form = ExportForm::kMaildir;
  } else if (name == "sqlite") {
    form = ExportForm::kSqlite;
  } else if (name == "html") {
    form = ExportForm::kHtml;
  } else {
    return false;
  }
  return true;
}

Result export_packets(ExportForm form, const std::string& dest,
                      std::span<const std::string> packets, const ExportOptions& options,
                      const Cp437& cp, Output& out, Output& problems) {
  ReadFiles reads;
  if (Result r = reads.collect(packets, options.choice); r.cannot_run()) return r;
  // Outlives the forms that fill it; what it holds when the export stops
  // goes with it.
  MaildirBatch maildir_batch;
  std::unique_ptr<ArchiveForm> archive;
  if (options.per_conference) {
    auto f = std::make_unique<PerConferenceForm>(form, dest, cp, options.threads, reads,
                                                 maildir_batch);
    if (Result r = f->open(); r.cannot_run()) return r;
    archive = std::move(f);
  } else {
    switch (form) {
      case ExportForm::kMbox: {
        auto f = std::make_unique<MboxForm>(out, cp, options.threads);
        if (dest == "-") {
          FileId id;
          bool is_file = false;
          if (SysError e = stream_file_id(StdStream::kOutput, id, is_file)) {
            return cannot_run("standard output", e);
          }
          if (Result r = reads.refuse("standard output", id); is_file && r.cannot_run()) {
            return r;
          }
        } else if (Result r = f->open_file(dest, reads); r.cannot_run()) {
          return r;
        }
        archive = std::move(f);
        break;
      }
      case ExportForm::kMaildir: {
        auto f = std::make_unique<MaildirForm>(dest, cp, options.threads, maildir_batch);
        if (Result r = f->open(); r.cannot_run()) return r;
        archive = std::move(f);
        break;
      }
      case ExportForm::kSqlite:
        if (Result r = refuse_read_file(dest, reads); r.cannot_run()) return r;
        if (Result r = open_sqlite_form(dest, cp, archive); r.cannot_run()) return r;
        break;
      case ExportForm::kHtml:
        if (Result r = refuse_read_file(dest + "/" + kSiteIndexName, reads); r.cannot_run()) {
          return r;
        }
        if (Result r = open_html_form(dest, cp, options.search, problems, archive);
            r.cannot_run()) {
          return r;
        }
        break;
    }
  }
  Verdict verdict = Verdict::kAllWell;
  for (const std::string& arg : packets) {
    Result r = export_packet(*archive, arg, options, problems, verdict);
    problems.flush();
    if (r.cannot_run()) return r;
  }
  if (Result r = archive->finish(); r.cannot_run()) return r;
  return {verdict, {}};
}

}  // namespace pkt
