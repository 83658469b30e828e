// pktdump export: every message of each packet into an archive, in packet
// order.
//
//   export mbox DEST PACKET...     appended to the mbox DEST, "-" standard
//                                  output (see mbox.h)
//   export maildir DIR PACKET...   into the Maildir DIR, made where missing
//                                  (see maildir.h)
//   export sqlite DB PACKET...     into the database DB, made where missing
//                                  (see sqlite_archive.h)
//   export html DIR PACKET...      into the website DIR, made where missing
//                                  (see html_site.h)
//
// The forms are the rows of one table (export_forms): the command line
// names them, and each opens its own form. Packets are found as the other
// commands find one. A message that cannot
// be read is written to `problems` as check writes it, and the export goes
// on with the next; the verdict is then kProblems. Every form but
// standard output keeps each message once: a second export of a packet,
// or of the old packet a new one was converted from, adds nothing.
//
// Only the messages the filter takes are exported (message_filter.h). With
// per_conference, DEST is a directory that gets one mbox per conference,
// DEST/NAME, or a Maildir with one Maildir++ folder per conference,
// DEST/.NAME/ (tmp/, new/, cur/ of its own), NAME as folder_name.h makes
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dump/message_filter.h"
#include "export/export_progress.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

enum class ExportForm : uint8_t { kMbox, kMaildir, kSqlite, kHtml };

// What DEST names: a file (an mbox, a database), which the export must not
// be reading, or a folder.
enum class ExportDest : uint8_t { kFile, kFolder };

struct ExportOptions;
struct ExportPlace;
class ArchiveForm;

// Opens a form at its place; `form` is set when it could.
using FormOpener = Result (*)(const ExportPlace& place, std::unique_ptr<ArchiveForm>& form);

// One form of export, as the command line names it.
struct ExportFormRow {
  ExportForm form;
  std::string_view name;
  ExportDest dest;
  FormOpener open;
  // One folder per conference in a directory; null for a form that is one
  // whole (a database, a website).
  FormOpener open_per_conference;
};

// Every form, in the order the help names them.
std::span<const ExportFormRow> export_forms();

// The form a command-line word names, or null.
const ExportFormRow* export_form_named(std::string_view name);

struct ExportOptions {
  PairChoice choice = PairChoice::kByFiles;
  MessageFilter filter;
  // References: and In-Reply-To: in mbox and Maildir (mail_message.h).
  bool threads = true;
  // mbox and Maildir: a terminal's escape sequences kept in the text,
  // written \x1B..., rather than left out (mail_message.h).
  bool keep_escapes = false;
  // DEST is the directory of one mbox or Maildir++ folder per conference.
  bool per_conference = false;
  // Told of each message done, where the export shows its progress.
  ExportProgress* progress = nullptr;
};

// `out` is standard output, for an mbox DEST of "-". `tally` is what the
// export did, whole where it ran to its end.
Result export_packets(const ExportFormRow& form, const std::string& dest,
                      std::span<const std::string> packets, const ExportOptions& options,
                      const Cp437& cp, Output& out, Output& problems, ExportTally& tally);

}  // namespace pkt
