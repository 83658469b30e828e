#include "export/maildir.h"

#include "dump/output.h"
#include "export/mail_message.h"
#include "export/message_id.h"
#include "platform/directory.h"

namespace pkt {

namespace {

#ifdef _WIN32
constexpr std::string_view kFlags = "!2,S";
#else
constexpr std::string_view kFlags = ":2,S";
#endif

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
  if ((err = sync_file(file))) return err;
  return close_file(file);
}

std::string name_of_hash(const std::string& hash) { return hash + ".pktconv" + std::string(kFlags); }

}  // namespace

std::string maildir_name(const ArchiveMessage& m) { return name_of_hash(message_hash(m)); }

SysError open_maildir(const std::string& dir, std::string& failed) {
  for (const std::string& path : {dir, dir + "/tmp", dir + "/new", dir + "/cur"}) {
    if (SysError err = make_directory(path)) {
      failed = path;
      return err;
    }
  }
  return {};
}

SysError add_to_maildir(const std::string& dir, const ArchiveMessage& m, const Cp437& cp,
                   bool& added, std::string& failed, bool threads) {
  added = false;
  const std::string hash = message_hash(m);
  // The message's name with this process's number: two exports of the same
  // message at once write files of their own, and the first to move its
  // file into cur/ wins.
  const std::string tmp =
      dir + "/tmp/" + hash + "." + std::to_string(process_id()) + ".pktconv";
  const std::string cur = dir + "/cur/" + name_of_hash(hash);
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
  if (err.fault == Fault::kExists) {
    // Another export put it there meanwhile: it is the same message.
    return remove_file(tmp);
  }
  if (err) return err;
  if ((err = sync_directory(dir + "/cur"))) return err;
  added = true;
  return {};
}

}  // namespace pkt
