#include "export/export_command.h"

#include <chrono>
#include <map>
#include <thread>

#include "dump/problem_line.h"
#include "export/archive_form.h"
#include "export/folder_name.h"
#include "export/maildir.h"
#include "export/mbox.h"
#include "formats/bytes.h"
#include "keys/dos_date.h"
#include "platform/directory.h"
#include "platform/file.h"

namespace pkt {

namespace {

// An mbox: standard output, or a file appended to. The output is handed on
// in pieces; nothing of a message is held beyond the piece under way.
class MboxForm : public ArchiveForm {
 public:
  MboxForm(Output& out, const Cp437& cp, bool threads) : out_(out), cp_(cp), threads_(threads) {}

  // Opens the file at its end, made when it is missing. Another export to
  // the same file is waited for: the file is locked from before its size
  // is read until this export ends, so the two never write over or into
  // each other's messages.
  Result open_file(const std::string& path) {
    path_ = path;
    int64_t size = 0;
    if (SysError e = create_file(path, file_); e) return cannot_run(path, e);
    for (bool taken = false; !taken;) {
      if (SysError e = try_lock_exclusive(file_, taken); e) return cannot_run(path, e);
      if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (SysError e = file_size(file_, size); e) return cannot_run(path, e);
    if (SysError e = seek_to(file_, size); e) return cannot_run(path, e);
    to_file_.write = &MboxForm::write_file;
    to_file_.ctx = this;
    to_ = &to_file_;
    return {};
  }

  Result add(const PacketMessage& m) override {
    put_mbox_message(*to_, m.fields, cp_, threads_);
    return written();
  }
  Result end_packet() override {
    to_->flush();
    return written();
  }

  // The file closed, and whether it all went to the disk's cache.
  Result close() {
    if (to_ != &to_file_) return {};
    to_file_.flush();
    if (Result r = written(); r.cannot_run()) return r;
    if (SysError e = close_file(file_); e) return cannot_run(path_, e);
    return {};
  }

 private:
  static void write_file(void* ctx, std::string_view bytes) {
    auto& f = *static_cast<MboxForm*>(ctx);
    if (!f.error_) {
      f.error_ = write_all(f.file_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }
  Result written() const { return error_ ? cannot_run(path_, error_) : Result{}; }

  Output& out_;
  Output* to_ = &out_;
  const Cp437& cp_;
  bool threads_;
  std::string path_;
  File file_;
  Output to_file_;
  SysError error_{};
};

class MaildirForm : public ArchiveForm {
 public:
  MaildirForm(std::string dir, const Cp437& cp, bool threads)
      : dir_(std::move(dir)), cp_(cp), threads_(threads) {}

  Result open() {
    std::string failed;
    if (SysError e = open_maildir(dir_, failed); e) return cannot_run(failed, e);
    return {};
  }

  Result add(const PacketMessage& m) override {
    std::string failed;
    bool added = false;
    if (SysError e = add_to_maildir(dir_, m.fields, cp_, added, failed, threads_); e) {
      return cannot_run(failed, e);
    }
    return {};
  }

 private:
  std::string dir_;
  const Cp437& cp_;
  bool threads_;
};

// One mbox or Maildir++ folder per conference, each made or opened when its
// first message comes. A folder stays open (an mbox locked) until the
// export ends.
class PerConferenceForm : public ArchiveForm {
 public:
  PerConferenceForm(ExportForm form, std::string dir, const Cp437& cp, bool threads)
      : form_(form), dir_(std::move(dir)), cp_(cp), threads_(threads) {}

  // The directory made where it is missing; for Maildir++, the top folder
  // is a Maildir itself, as mail readers expect.
  //
  // Two exports of mboxes into one directory would each lock the mboxes
  // of the conferences in the order their messages come, and could wait
  // for each other for ever; so the directory's lock file (kDirectoryLock,
  // which mail readers' folder lists leave out, as they do every name
  // beginning with ".") is taken first and held until the export ends.
  // Maildirs need no lock.
  Result open() {
    std::string failed;
    if (form_ == ExportForm::kMaildir) {
      if (SysError e = open_maildir(dir_, failed); e) return cannot_run(failed, e);
      return {};
    }
    if (SysError e = make_directory(dir_); e) return cannot_run(dir_, e);
    const std::string lock = dir_ + "/" + std::string(kDirectoryLock);
    if (SysError e = create_file(lock, lock_); e) return cannot_run(lock, e);
    for (bool taken = false; !taken;) {
      if (SysError e = try_lock_exclusive(lock_, taken); e) return cannot_run(lock, e);
      if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }

  Result add(const PacketMessage& m) override {
    const std::string name = conference_folder_name(as_bytes(m.fields.conference));
    auto found = folders_.find(name);
    if (found == folders_.end()) {
      std::unique_ptr<ArchiveForm> folder;
      if (form_ == ExportForm::kMaildir) {
        auto f = std::make_unique<MaildirForm>(dir_ + "/." + name, cp_, threads_);
        if (Result r = f->open(); r.cannot_run()) return r;
        folder = std::move(f);
      } else {
        auto f = std::make_unique<MboxForm>(out_unused_, cp_, threads_);
        if (Result r = f->open_file(dir_ + "/" + name); r.cannot_run()) return r;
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

  // Each mbox closed, and then the directory's lock let go; a Maildir has
  // nothing left to close.
  Result close() {
    if (form_ != ExportForm::kMbox) return {};
    for (auto& entry : folders_) {
      if (Result r = static_cast<MboxForm&>(*entry.second).close(); r.cannot_run()) return r;
    }
    const std::string lock = dir_ + "/" + std::string(kDirectoryLock);
    if (SysError e = close_file(lock_); e) return cannot_run(lock, e);
    return {};
  }

  static constexpr std::string_view kDirectoryLock = ".pktdump-lock";

 private:
  ExportForm form_;
  std::string dir_;
  const Cp437& cp_;
  bool threads_;
  Output out_unused_;  // an mbox of a folder always writes its file
  File lock_;           // the directory's, for mboxes
  std::map<std::string, std::unique_ptr<ArchiveForm>> folders_;
};

void write_problem(void* ctx, const Problem& p) {
  put_problem(*static_cast<Output*>(ctx), p, nullptr);
}

// Whether the filter takes the message: its conference, and its date as
// list shows it.
bool taken(const MessageFilter& filter, const PacketMessage& m) {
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
  PacketMessages messages(packet);
  PacketMessage m;
  const ProblemSink report = {write_problem, &problems};
  for (;;) {
    bool got = false;
    Result r = messages.next(m, got, report);
    if (r.cannot_run()) return r;
    if (r.verdict == Verdict::kProblems) verdict = Verdict::kProblems;
    if (!got) break;
    if (!taken(options.filter, m)) continue;
    if (Result added = form.add(m); added.cannot_run()) return added;
  }
  return form.end_packet();
}

}  // namespace

bool export_form_named(std::string_view name, ExportForm& form) {
  if (name == "mbox") {
    form = ExportForm::kMbox;
  } else if (name == "maildir") {
    form = ExportForm::kMaildir;
  } else if (name == "sqlite") {
    form = ExportForm::kSqlite;
  } else {
    return false;
  }
  return true;
}

Result export_packets(ExportForm form, const std::string& dest,
                      std::span<const std::string> packets, const ExportOptions& options,
                      const Cp437& cp, Output& out, Output& problems) {
  std::unique_ptr<ArchiveForm> archive;
  MboxForm* mbox = nullptr;
  PerConferenceForm* folders = nullptr;
  if (options.per_conference) {
    auto f = std::make_unique<PerConferenceForm>(form, dest, cp, options.threads);
    if (Result r = f->open(); r.cannot_run()) return r;
    folders = f.get();
    archive = std::move(f);
  } else {
    switch (form) {
      case ExportForm::kMbox: {
        auto f = std::make_unique<MboxForm>(out, cp, options.threads);
        if (dest != "-") {
          if (Result r = f->open_file(dest); r.cannot_run()) return r;
        }
        mbox = f.get();
        archive = std::move(f);
        break;
      }
      case ExportForm::kMaildir: {
        auto f = std::make_unique<MaildirForm>(dest, cp, options.threads);
        if (Result r = f->open(); r.cannot_run()) return r;
        archive = std::move(f);
        break;
      }
      case ExportForm::kSqlite:
        if (Result r = open_sqlite_form(dest, cp, archive); r.cannot_run()) return r;
        break;
    }
  }
  Verdict verdict = Verdict::kAllWell;
  for (const std::string& arg : packets) {
    Result r = export_packet(*archive, arg, options, problems, verdict);
    problems.flush();
    if (r.cannot_run()) return r;
  }
  if (mbox) {
    if (Result r = mbox->close(); r.cannot_run()) return r;
  }
  if (folders) {
    if (Result r = folders->close(); r.cannot_run()) return r;
  }
  return {verdict, {}};
}

}  // namespace pkt
