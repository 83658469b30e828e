#include "export/maildir.h"

#include <algorithm>

#include "export/mail_date.h"
#include "export/mail_message.h"
#include "export/message_id.h"
#include "forms/output.h"
#include "platform/directory.h"

namespace pkt {

namespace {

#ifdef _WIN32
constexpr char kInfoMark = '!';
#else
constexpr char kInfoMark = ':';
#endif
constexpr std::string_view kFlags = "2,S";
constexpr std::string_view kOurs = ".pktconv";

// The output's pieces written to the file; the first failure is kept and
// the rest of the message is dropped.
struct FileSink {
  const File& file;
  SysError err{};

  static void write(void* ctx, std::string_view bytes) {
    auto* s = static_cast<FileSink*>(ctx);
    if (!s->err) {
      s->err = write_all(s->file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }
};

SysError write_message(const std::string& path, const ArchiveMessage& m, std::string_view id,
                       const Cp437& cp, bool threads) {
  File file;
  SysError err = create_new_file(path, file);
  if (err.fault == Fault::kExists) {
    // Left by an export that stopped before its move, in a process of the
    // same number that is gone: a name in tmp/ is this process's alone, so
    // the file can go.
    if ((err = remove_file(path))) return err;
    err = create_new_file(path, file);
  }
  if (err) return err;
  FileSink sink{file};
  Output out;
  out.write = &FileSink::write;
  out.ctx = &sink;
  put_mail_message(out, m, id, cp, threads);
  out.flush();
  if (sink.err) return sink.err;
  MailDate date;
  if (mail_date(m.date, date) && (err = set_modified_time(file, date.seconds))) return err;
  if ((err = sync_file(file))) return err;
  return close_file(file);
}

std::string name_of_hash(const std::string& hash) {
  return hash + std::string(kOurs) + kInfoMark + std::string(kFlags);
}

}  // namespace

std::string maildir_name(const ArchiveMessage& m) { return name_of_hash(message_hash(m)); }

SysError Maildir::open(const std::string& dir, std::string& failed) {
  dir_ = dir;
  for (const std::string& path : {dir, dir + "/tmp", dir + "/new", dir + "/cur"}) {
    if (SysError err = make_directory(path)) {
      failed = path;
      return err;
    }
  }
  present_.clear();
  for (const std::string& path : {dir + "/new", dir + "/cur"}) {
    failed = path;
    SysError err = list_directory(path, [&](std::string_view name) {
      const std::string_view unique = name.substr(0, name.find(kInfoMark));
      if (unique.size() != Hash().size() + kOurs.size() || !unique.ends_with(kOurs)) return;
      Hash h;
      std::copy_n(unique.begin(), h.size(), h.begin());
      present_.push_back(h);
    });
    if (err) return err;
  }
  std::sort(present_.begin(), present_.end());
  return {};
}

bool Maildir::present(const std::string& hash) const {
  Hash h;
  std::copy_n(hash.begin(), h.size(), h.begin());
  return std::binary_search(present_.begin(), present_.end(), h);
}

SysError Maildir::add(const ArchiveMessage& m, const Cp437& cp, bool& added,
                      std::string& failed, bool threads) {
  added = false;
  const std::string hash = message_hash(m);
  if (present(hash)) return {};
  // The message's name with this process's number: two exports of the same
  // message at once write files of their own, and the first to move its
  // file into cur/ wins.
  const std::string tmp =
      dir_ + "/tmp/" + hash + "." + std::to_string(process_id()) + std::string(kOurs);
  const std::string cur = dir_ + "/cur/" + name_of_hash(hash);
  bool there = false;
  failed = cur;
  if (SysError err = path_exists(cur, there)) return err;
  if (there) return {};

  failed = tmp;
  if (SysError err = write_message(tmp, m, message_id_of_hash(hash), cp, threads)) {
    remove_file(tmp);  // what it held is worthless; the failure to report is the first
    return err;
  }
  failed = cur;
  SysError err = move_without_replacing(tmp, cur);
  if (err) {
    // Another export put it there meanwhile (kExists): it is the same
    // message. Any other failure leaves nothing behind either.
    remove_file(tmp);
    return err.fault == Fault::kExists ? SysError{} : err;
  }
  if ((err = sync_directory(dir_ + "/cur"))) return err;
  added = true;
  return {};
}

}  // namespace pkt
