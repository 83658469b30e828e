#include "export/export_command.h"

#include <chrono>
#include <thread>

#include "dump/problem_line.h"
#include "export/archive_form.h"
#include "export/maildir.h"
#include "export/mbox.h"
#include "platform/file.h"

namespace pkt {

namespace {

// An mbox: standard output, or a file appended to. The output is handed on
// in pieces; nothing of a message is held beyond the piece under way.
class MboxForm : public ArchiveForm {
 public:
  MboxForm(Output& out, const Cp437& cp) : out_(out), cp_(cp) {}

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
    put_mbox_message(*to_, m.fields, cp_);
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
  std::string path_;
  File file_;
  Output to_file_;
  SysError error_{};
};

class MaildirForm : public ArchiveForm {
 public:
  MaildirForm(std::string dir, const Cp437& cp) : dir_(std::move(dir)), cp_(cp) {}

  Result open() {
    std::string failed;
    if (SysError e = open_maildir(dir_, failed); e) return cannot_run(failed, e);
    return {};
  }

  Result add(const PacketMessage& m) override {
    std::string failed;
    bool added = false;
    if (SysError e = add_to_maildir(dir_, m.fields, cp_, added, failed); e) {
      return cannot_run(failed, e);
    }
    return {};
  }

 private:
  std::string dir_;
  const Cp437& cp_;
};

void write_problem(void* ctx, const Problem& p) {
  put_problem(*static_cast<Output*>(ctx), p, nullptr);
}

Result export_packet(ArchiveForm& form, const std::string& arg, PairChoice choice,
                     Output& problems, Verdict& verdict) {
  Packet packet;
  if (Result r = open_packet(arg, choice, packet); r.cannot_run()) return r;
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
  } else if (name == "html") {
    form = ExportForm::kHtml;
  } else {
    return false;
  }
  return true;
}

Result export_packets(ExportForm form, const std::string& dest,
                      std::span<const std::string> packets, PairChoice choice,
                      const Cp437& cp, Output& out, Output& problems, SiteSearch search) {
  std::unique_ptr<ArchiveForm> archive;
  MboxForm* mbox = nullptr;
  switch (form) {
    case ExportForm::kMbox: {
      auto f = std::make_unique<MboxForm>(out, cp);
      if (dest != "-") {
        if (Result r = f->open_file(dest); r.cannot_run()) return r;
      }
      mbox = f.get();
      archive = std::move(f);
      break;
    }
    case ExportForm::kMaildir: {
      auto f = std::make_unique<MaildirForm>(dest, cp);
      if (Result r = f->open(); r.cannot_run()) return r;
      archive = std::move(f);
      break;
    }
    case ExportForm::kSqlite:
      if (Result r = open_sqlite_form(dest, cp, archive); r.cannot_run()) return r;
      break;
    case ExportForm::kHtml:
      if (Result r = open_html_form(dest, cp, search, problems, archive); r.cannot_run()) return r;
      break;
  }
  Verdict verdict = Verdict::kAllWell;
  for (const std::string& arg : packets) {
    Result r = export_packet(*archive, arg, choice, problems, verdict);
    problems.flush();
    if (r.cannot_run()) return r;
  }
  if (mbox) {
    if (Result r = mbox->close(); r.cannot_run()) return r;
  }
  if (Result r = archive->finish(); r.cannot_run()) return r;
  return {verdict, {}};
}

}  // namespace pkt
