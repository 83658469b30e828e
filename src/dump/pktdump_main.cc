// pktdump: lists, shows, checks and verifies packets, and exports them to
// an archive; it only ever reads them.
// This file is the program's front: the command line, the usage text, and
// where the output goes. See README.md for the commands and their output.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dump/check.h"
#include "platform/cp437.h"
#include "dump/list.h"
#include "dump/output.h"
#include "read/packet_files.h"
#include "dump/show.h"
#include "platform/standard_streams.h"
#include "dump/verify.h"
#include "export/export_command.h"
#include "export/search_command.h"
#include "platform/args.h"

namespace {

using pkt::Result;
using pkt::Verdict;

// Written whole to standard output for --help, and checked before anything else runs.
constexpr std::string_view kUsage =
    "usage: pktdump [--old | --new] [--json] list PACKET\n"
    "       pktdump [--old | --new] [--json | --raw] show PACKET [N...]\n"
    "       pktdump [--old | --new] [--json] check PACKET\n"
    "       pktdump [--first K] verify OLD NEW\n"
    "       pktdump [--old | --new] export mbox|maildir|sqlite DEST PACKET...\n"
    "       pktdump [--json] search DB QUERY\n"
    "       pktdump --help | --version\n"
    "\n"
    "A packet is named by its base path; its extension, if given, is dropped.\n"
    "The files present tell an old pair (.PTO, .DTO) from a new one (.PLP,\n"
    ".PLD); --old or --new chooses when both are there.\n"
    "\n"
    "  list    one line per message: number, date, INFO[1], INFO[2], subject,\n"
    "          conference, status, body size\n"
    "  show    every field and the text of messages N... (all when none);\n"
    "          --raw writes the texts' bytes without converting code page 437\n"
    "  check   every problem of the packet with its file and byte offset\n"
    "  verify  whether NEW holds a conversion of OLD: its last records, or\n"
    "          those from record K on\n"
    "  export  every message of the packets into an mbox (DEST - for standard\n"
    "          output), a Maildir or an SQLite database; a message already in\n"
    "          the Maildir or database is not added again\n"
    "  search  the messages of a database that match QUERY (SQLite FTS5: words,\n"
    "          \"a phrase\", OR, NOT, prefix*), best first, as list writes them\n"
    "  --json  JSON Lines, one object per message or problem\n"
    "\n"
    "Exit status: 0 all well, 1 problems or mismatches found, 2 the command\n"
    "could not run.\n";

// command is the first word that is not an option, and args are the words after it, in order. pair
// stays kByFiles when neither --old nor --new is given. first stays 0 when --first is absent.
struct Options {
  std::string command;
  std::vector<std::string> args;
  pkt::PairChoice pair = pkt::PairChoice::kByFiles;
  bool json = false;
  bool raw = false;
  int64_t first = 0;
  bool help = false;
  bool version = false;
};

// Every usage complaint carries kCannotRun and a pointer to --help. main prints it on standard
// error after "pktdump: ".
Result usage_error(std::string text) {
  return {Verdict::kCannotRun, std::move(text) + " (see pktdump --help)"};
}

// Message and record numbers stop far past what any file can hold (a
// pointer file of this many records would take 192 PB), so that no offset
// or range computed from one can overflow.
constexpr int64_t kLargestNumber = 1'000'000'000'000'000;

// A number from 1, or 0 when `text` is not one.
int64_t counting_number(std::string_view text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A sign, a blank or a trailing character leaves the text unread to its end, so "+3", " 3" and
  // "3x" all give 0. So does a value outside int64 or above kLargestNumber.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return n >= 1 && n <= kLargestNumber ? n : 0;
}

// Options may stand before, between or after the words. After "--", every argument is a word even
// if it starts with "--". The first bad option returns at once, leaving `o` only partly filled.
Result parse_options(const std::vector<std::string>& args, Options& o) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || !arg.starts_with("--")) {
      if (o.command.empty()) {
        o.command = arg;
      } else {
        o.args.emplace_back(arg);
      }
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--old" || arg == "--new") {
      const auto choice = arg == "--old" ? pkt::PairChoice::kOld : pkt::PairChoice::kNew;
      // Repeating the same choice passes. Only the other one is refused, so "--old --old" is
      // accepted and "--old --new" is not.
      if (o.pair != pkt::PairChoice::kByFiles && o.pair != choice) {
        return usage_error("--old and --new exclude each other");
      }
      o.pair = choice;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--raw") {
      o.raw = true;
    } else if (arg == "--first" || arg.starts_with("--first=")) {
      std::string_view value;
      if (arg == "--first") {
        // A bare "--first" takes the next argument whatever it is, so "--first --json" complains
        // that '--json' is no record number.
        if (i + 1 == args.size()) return usage_error("--first needs a record number");
        value = args[++i];
      } else {
        value = arg.substr(std::strlen("--first="));
      }
      o.first = counting_number(value);
      if (o.first == 0) {
        return usage_error("--first needs a record number from 1, not '" +
                           std::string(value) + "'");
      }
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  return {};
}

// What export and search take.
Result check_archive_usage(const Options& o) {
  if (o.raw) return usage_error("--raw applies to show only");
  if (o.first) return usage_error("--first applies to verify only");
  if (o.command == "search") {
    if (o.args.size() != 2) return usage_error("search takes a DB and a QUERY");
    if (o.pair != pkt::PairChoice::kByFiles) {
      return usage_error("--old and --new do not apply to search");
    }
    return {};
  }
  if (o.json) return usage_error("--json does not apply to export");
  pkt::ExportForm form;
  // The form found here only tests the name; run_archive looks it up again.
  if (o.args.empty() || !pkt::export_form_named(o.args[0], form)) {
    return usage_error("export needs a form: mbox, maildir or sqlite");
  }
  if (o.args.size() < 3) return usage_error("export " + o.args[0] + " needs a DEST and a PACKET");
  return {};
}

// What each command takes, checked before any file is opened.
Result check_usage(const Options& o) {
  const std::string& c = o.command;
  if (c.empty()) return usage_error("no command given");
  if (c == "export" || c == "search") return check_archive_usage(o);
  if (c != "list" && c != "show" && c != "check" && c != "verify") {
    return usage_error("unknown command '" + c + "'");
  }
  if (c == "verify") {
    if (o.args.size() != 2) return usage_error("verify takes two packets, OLD and NEW");
    if (o.pair != pkt::PairChoice::kByFiles) {
      return usage_error("--old and --new do not apply to verify");
    }
  } else {
    if (o.args.empty()) return usage_error(c + " needs a PACKET");
    if (c != "show" && o.args.size() > 1) {
      return usage_error(c + " takes one PACKET, and '" + o.args[1] + "' is one too many");
    }
    if (o.first) return usage_error("--first applies to verify only");
  }
  if (o.raw && c != "show") return usage_error("--raw applies to show only");
  if (o.raw && o.json) return usage_error("--raw and --json exclude each other");
  if (o.json && c == "verify") return usage_error("--json does not apply to verify");
  // The `c == "show"` test in the condition keeps this loop empty for every other command.
  for (size_t i = 1; c == "show" && i < o.args.size(); ++i) {
    if (counting_number(o.args[i]) == 0) {
      return usage_error("'" + o.args[i] + "' is no message number (1, 2, ...)");
    }
  }
  return {};
}

// Export's problems go to standard error through this, so they never mix with an mbox written to
// standard output when DEST is "-".
void write_stderr(void* /*ctx*/, std::string_view bytes) {
  pkt::write_stream(pkt::StdStream::kError, bytes);
}

Result run_archive(const Options& o, const pkt::Cp437& cp, pkt::Output& out) {
  if (o.command == "search") return pkt::search_archive(o.args[0], o.args[1], cp, o.json, out);
  pkt::ExportForm form;
  // The return value is ignored because check_usage has already accepted the name.
  pkt::export_form_named(o.args[0], form);
  pkt::Output problems;
  problems.write = write_stderr;
  return pkt::export_packets(form, o.args[1], std::span(o.args).subspan(2), o.pair, cp, out,
                             problems);
}

// The code page table is loaded unless --raw is set. Failing to load it stops every command except
// show --raw, which then gets no table at all.
Result run(const Options& o, pkt::Output& out) {
  pkt::Cp437 cp;
  if (!o.raw) {
    if (pkt::SysError e = pkt::load_cp437(cp)) return pkt::cannot_run(pkt::kCp437Source, e);
  }
  if (o.command == "export" || o.command == "search") return run_archive(o, cp, out);
  if (o.command == "verify") {
    pkt::Packet old_packet, new_packet;
    // Only a cannot-run result stops here; any other verdict from opening is dropped. OLD is
    // always opened as an old pair and NEW as a new one, whatever files lie beside them.
    if (Result r = pkt::open_packet(o.args[0], pkt::PairChoice::kOld, old_packet);
        r.cannot_run()) {
      return r;
    }
    if (Result r = pkt::open_packet(o.args[1], pkt::PairChoice::kNew, new_packet);
        r.cannot_run()) {
      return r;
    }
    return pkt::verify_conversion(old_packet, new_packet, o.first, cp, out);
  }
  pkt::Packet packet;
  if (Result r = pkt::open_packet(o.args[0], o.pair, packet); r.cannot_run()) return r;
  if (o.command == "list") return pkt::list_messages(packet, cp, o.json, out);
  // check gets the table only under --json, and a non-null table is what selects JSON output.
  if (o.command == "check") return pkt::check_packet(packet, o.json ? &cp : nullptr, out);
  std::vector<int64_t> numbers;
  // check_usage has already proven each of these to be from 1, so none is 0. Giving no numbers
  // leaves the vector empty.
  for (size_t i = 1; i < o.args.size(); ++i) numbers.push_back(counting_number(o.args[i]));
  return pkt::show_messages(packet, numbers, o.raw ? nullptr : &cp, o.json, out);
}

// Where Output's pieces go: the first error is kept, and later pieces are
// dropped.
struct Stdout {
  // Starts as UTF-8 text; main switches it to raw bytes for --raw.
  pkt::StreamText text = pkt::StreamText::kUtf8;
  pkt::SysError error{};
};

// After the first failed write every later piece is skipped, so the error kept is the one main
// reports.
void write_stdout(void* ctx, std::string_view bytes) {
  auto& to = *static_cast<Stdout*>(ctx);
  if (!to.error) to.error = pkt::write_stream(pkt::StdStream::kOutput, bytes, to.text);
}

}  // namespace

// --help wins over --version, and either applies only when the options parsed. A usage error skips
// running, but the output is still flushed. The exit status is the verdict.
int main(int argc, char** argv) {
  Options o;
  Result r = parse_options(pkt::command_arguments(argc, argv), o);
  Stdout to;
  pkt::Output out;
  out.write = write_stdout;
  out.ctx = &to;
  if (!r.cannot_run() && o.help) {
    out.put(kUsage);
  } else if (!r.cannot_run() && o.version) {
    out.put("pktdump " PKTDUMP_VERSION "\n");
  } else {
    if (!r.cannot_run()) r = check_usage(o);
    // Set even after a usage error; nothing is written to standard output then.
    if (o.raw) to.text = pkt::StreamText::kRawBytes;
    if (!r.cannot_run()) r = run(o, out);
  }
  out.flush();
  // A failed write to standard output turns an otherwise runnable result into cannot-run. It never
  // replaces an earlier cannot-run message.
  if (to.error && !r.cannot_run()) r = pkt::cannot_run("standard output", to.error);
  if (r.cannot_run()) pkt::write_stream(pkt::StdStream::kError, "pktdump: " + r.error + "\n");
  return static_cast<int>(r.verdict);
}
