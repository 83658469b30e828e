/*
 * Lets export write messages into the SQLite archive through the ArchiveForm interface.
 * open_sqlite_form opens the database before handing the form over. Each packet then runs
 * begin_packet, one add per message, and end_packet, which commits. counts_ tallies added messages
 * against those already there.
 */
#include "archive/sqlite_form.h"
#include "archive/sqlite_archive.h"

namespace pkt {

namespace {

class SqliteForm : public ArchiveForm {
 public:
  explicit SqliteForm(const Cp437& cp) : cp_(cp) {}

  Result open(const std::string& path) { return db_.open(path, true, &cp_); }

  Result begin_packet(const Packet& p) override {
    return db_.begin_packet(p.base, p.kind == PacketKind::kOld ? "old" : "new");
  }
  Result add(const PacketMessage& m) override {
    bool added = false;
    Result r = db_.add_message(m.fields, m.number, m.size, cp_, added);
    ++(added ? counts_.added : counts_.already_there);
    return r;
  }
  Result end_packet() override { return db_.commit(); }
  Counts counts() const override { return counts_; }

 private:
  // Held by reference and also passed to db_, so the Cp437 must outlive this form.
  const Cp437& cp_;
  SqliteArchive db_;
  Counts counts_;
};

}  // namespace

Result open_sqlite_form(const std::string& path, const Cp437& cp,
                        std::unique_ptr<ArchiveForm>& form) {
  auto f = std::make_unique<SqliteForm>(cp);
  // Only a cannot_run result stops here; any other result is dropped and the form is still handed
  // over.
  if (Result r = f->open(path); r.cannot_run()) return r;
  form = std::move(f);
  return {};
}

}  // namespace pkt
