#include "export/export_command.h"

#include "dump/problem_line.h"
#include "export/archive_form.h"
#include "export/maildir.h"
#include "export/mbox.h"
#include "export/mbox_file.h"
#include "export/read_files.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/standard_streams.h"

namespace pkt {

namespace {

// An mbox: standard output, or a file appended to (mbox_file.h). The
// output is handed on in pieces; nothing of a message is held beyond the
// piece under way.
class MboxForm : public ArchiveForm {
 public:
  MboxForm(Output& out, const Cp437& cp) : out_(out), cp_(cp) {}

  Result open_file(const std::string& path, const ReadFiles& reads) {
    if (Result r = file_.open(path, reads); r.cannot_run()) return r;
    to_ = &file_.out();
    return {};
  }

  Result add(const PacketMessage& m) override {
    put_mbox_message(*to_, m.fields, cp_);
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

 private:
  Output& out_;
  Output* to_ = &out_;
  const Cp437& cp_;
  MboxFile file_;
};

class MaildirForm : public ArchiveForm {
 public:
  MaildirForm(std::string dir, const Cp437& cp) : dir_(std::move(dir)), cp_(cp) {}

  Result open() {
    std::string failed;
    if (SysError e = maildir_.open(dir_, failed); e) return cannot_run(failed, e);
    return {};
  }

  Result add(const PacketMessage& m) override {
    std::string failed;
    bool added = false;
    if (SysError e = maildir_.add(m.fields, cp_, added, failed); e) {
      return cannot_run(failed, e);
    }
    return {};
  }

 private:
  std::string dir_;
  const Cp437& cp_;
  Maildir maildir_;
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
                      std::span<const std::string> packets, PairChoice choice,
                      const Cp437& cp, Output& out, Output& problems, SiteSearch search) {
  ReadFiles reads;
  if (Result r = reads.collect(packets, choice); r.cannot_run()) return r;
  std::unique_ptr<ArchiveForm> archive;
  switch (form) {
    case ExportForm::kMbox: {
      auto f = std::make_unique<MboxForm>(out, cp);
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
      auto f = std::make_unique<MaildirForm>(dest, cp);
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
      if (Result r = open_html_form(dest, cp, search, problems, archive); r.cannot_run()) return r;
      break;
  }
  Verdict verdict = Verdict::kAllWell;
  for (const std::string& arg : packets) {
    Result r = export_packet(*archive, arg, choice, problems, verdict);
    problems.flush();
    if (r.cannot_run()) return r;
  }
  if (Result r = archive->finish(); r.cannot_run()) return r;
  return {verdict, {}};
}

}  // namespace pkt
