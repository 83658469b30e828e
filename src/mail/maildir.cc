#include "mail/maildir.h"

#include <algorithm>

#include "feed/mail_date.h"
#include "mail/mail_message.h"
#include "feed/message_id.h"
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
  uint64_t written = 0;

  static void write(void* ctx, std::string_view bytes) {
    auto* s = static_cast<FileSink*>(ctx);
    if (!s->err) {
      s->err = write_all(s->file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      s->written += bytes.size();
    }
  }
};

// The message written into a new file at `path`, left open for its batch.
SysError write_message(const std::string& path, const ArchiveMessage& m, std::string_view id,
                       const Cp437& cp, bool threads, Escapes escapes,
                       const ReplyLinks* links, File& file,
                       uint64_t& bytes) {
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
  put_mail_message(out, m, id, cp, threads, escapes, links);
  out.flush();
  if (sink.err) return sink.err;
  bytes = sink.written;
  MailDate date;
  if (mail_date(m.date, date)) return set_modified_time(file, date.seconds);
  return {};
}

std::string name_of_hash(const std::string& hash) {
  return hash + std::string(kOurs) + kInfoMark + std::string(kFlags);
}

// The number of the process that wrote a file of tmp/, when the name is of
// the form this file's writer gives (HASH.PID.pktconv); 0 for any other.
uint64_t writer_of(std::string_view name) {
  if (!name.ends_with(kOurs) || name.size() < 32 + 2 + kOurs.size() || name[32] != '.') return 0;
  if (!std::all_of(name.begin(), name.begin() + 32, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      })) {
    return 0;
  }
  const std::string_view digits = name.substr(33, name.size() - 33 - kOurs.size());
  if (digits.size() > 10) return 0;
  uint64_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  return pid;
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
  if (SysError err = clean_tmp(failed)) return err;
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

// A file of ours whose writer is gone is a leftover. One of this process's
// number is too: this process has written nothing into the folder yet, so a
// process before it of the same number left it.
SysError Maildir::clean_tmp(std::string& failed) {
  const std::string tmp = dir_ + "/tmp";
  std::vector<std::string> leftovers;
  failed = tmp;
  if (SysError err = list_directory(tmp, [&](std::string_view name) {
        const uint64_t writer = writer_of(name);
        if (writer != 0 && (writer == process_id() || !process_running(writer))) {
          leftovers.emplace_back(name);
        }
      })) {
    return err;
  }
  for (const std::string& name : leftovers) {
    failed = tmp + "/" + name;
    if (SysError err = remove_file(failed); err && err.fault != Fault::kNotFound) return err;
  }
  return {};
}

bool Maildir::present(const std::string& hash) const {
  Hash h;
  std::copy_n(hash.begin(), h.size(), h.begin());
  return std::binary_search(present_.begin(), present_.end(), h);
}

SysError Maildir::add(const ArchiveMessage& m, const Cp437& cp, MaildirBatch& batch,
                      bool& added, std::string& failed, bool threads, Escapes escapes,
                      const ReplyLinks* links) {
  added = false;
  const std::string hash = message_hash(m);
  if (present(hash)) return {};
  // The message's name with this process's number: two exports of the same
  // message at once write files of their own, and the first to move its
  // file into cur/ wins.
  std::string tmp =
      dir_ + "/tmp/" + hash + "." + std::to_string(process_id()) + std::string(kOurs);
  std::string cur = dir_ + "/cur/" + name_of_hash(hash);
  if (batch.holds(cur)) return {};
  bool there = false;
  failed = cur;
  if (SysError err = path_exists(cur, there)) return err;
  if (there) return {};

  failed = tmp;
  File file;
  uint64_t bytes = 0;
  SysError err = write_message(tmp, m, message_id_of_hash(hash), cp, threads, escapes, links,
                               file, bytes);
  if (err.fault == Fault::kTooManyOpen && !batch.empty()) {
    // The batch holds its files open: where the process has none left for
    // this one, the batch is published sooner.
    if ((err = batch.publish(failed))) return err;
    failed = tmp;
    err = write_message(tmp, m, message_id_of_hash(hash), cp, threads, escapes, links, file,
                        bytes);
  }
  if (err) {
    file = File();
    remove_file(tmp);  // what it held is worthless; the failure to report is the first
    return err;
  }
  batch.take(std::move(file), std::move(tmp), std::move(cur), dir_, bytes);
  added = true;
  return batch.full() ? batch.publish(failed) : SysError{};
}

}  // namespace pkt
