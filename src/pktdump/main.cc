// pktdump: lists, shows, checks and verifies packets, and exports them to
// an archive; it only ever reads them.
// This file is the program's front: the command line, the help, and
// where the output goes. See README.md for the commands and their output.
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "dump/check.h"
#include "dump/list.h"
#include "dump/message_filter.h"
#include "dump/message_ranges.h"
#include "dump/show.h"
#include "dump/usage.h"
#include "dump/verify.h"
#include "export/export_command.h"
#include "export/search_command.h"
#include "export/stats_command.h"
#include "forms/output.h"
#include "forms/text_out.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "read/packet_files.h"

namespace {

using pkt::Result;
using pkt::Verdict;

struct Options {
  std::string command;
  std::vector<std::string> args;
  pkt::PairChoice pair = pkt::PairChoice::kByFiles;
  bool json = false;
  bool raw = false;
  bool monthly = false;
  int64_t first = 0;
  bool help = false;
  bool version = false;
  // The part of the packets taken (list, show, export).
  std::vector<std::string> conferences;
  std::string since, until;
  // export
  bool no_threads = false;
  std::string per_conference;
  // search
  std::optional<std::string> limit;
  std::string sort;
  bool search = false;  // export html: Pagefind must index the site
};

// The value of an option that takes one: after "=" or the next argument.
// False when there is none.
bool option_value(const std::vector<std::string>& args, size_t& i, std::string_view name,
                  std::string& value) {
  const std::string_view arg = args[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (i + 1 == args.size()) return false;
  value = args[++i];
  return true;
}

// Whether ARG is the option NAME, alone or as NAME=VALUE.
bool is_option(std::string_view arg, std::string_view name) {
  return arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

Result usage_error(std::string text) {
  return {Verdict::kCannotRun, std::move(text) + " (see pktdump --help)"};
}

Result parse_options(const std::vector<std::string>& args, Options& o) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || (!arg.starts_with("--") && arg != "-h" && arg != "-V")) {
      if (o.command.empty()) {
        o.command = arg;
      } else {
        o.args.emplace_back(arg);
      }
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version" || arg == "-V") {
      o.version = true;
    } else if (arg == "--old" || arg == "--new") {
      const auto choice = arg == "--old" ? pkt::PairChoice::kOld : pkt::PairChoice::kNew;
      if (o.pair != pkt::PairChoice::kByFiles && o.pair != choice) {
        return usage_error("--old and --new exclude each other");
      }
      o.pair = choice;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--raw") {
      o.raw = true;
    } else if (arg == "--no-threads") {
      o.no_threads = true;
    } else if (is_option(arg, "--conference")) {
      std::string name;
      if (!option_value(args, i, "--conference", name)) {
        return usage_error("--conference needs a NAME");
      }
      o.conferences.push_back(name);
    } else if (is_option(arg, "--since") || is_option(arg, "--until")) {
      const std::string_view option = arg.substr(0, 7);
      std::string& value = option == "--since" ? o.since : o.until;
      if (!option_value(args, i, option, value)) {
        return usage_error(std::string(option) + " needs a DATE");
      }
    } else if (is_option(arg, "--per-conference")) {
      if (!option_value(args, i, "--per-conference", o.per_conference)) {
        return usage_error("--per-conference needs a DIR");
      }
    } else if (is_option(arg, "--limit")) {
      if (!option_value(args, i, "--limit", o.limit.emplace())) {
        return usage_error("--limit needs a number");
      }
    } else if (is_option(arg, "--sort")) {
      if (!option_value(args, i, "--sort", o.sort)) return usage_error("--sort needs rank or date");
    } else if (arg == "--search") {
      o.search = true;
    } else if (arg == "--monthly") {
      o.monthly = true;
    } else if (arg == "--first" || arg.starts_with("--first=")) {
      std::string_view value;
      if (arg == "--first") {
        if (i + 1 == args.size()) return usage_error("--first needs a record number");
        value = args[++i];
      } else {
        value = arg.substr(std::strlen("--first="));
      }
      o.first = pkt::counting_number(value);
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

// The --limit of search: a number from 0 (every match).
bool search_limit(const Options& o, int64_t& limit) {
  if (!o.limit) return true;
  if (*o.limit == "0") {
    limit = 0;
    return true;
  }
  limit = pkt::counting_number(*o.limit);
  return limit != 0;
}

// The options that choose a part of the packets, for the commands that take
// them.
Result check_filter_usage(const Options& o) {
  const bool filtered = !o.conferences.empty() || !o.since.empty() || !o.until.empty();
  const std::string& c = o.command;
  if (filtered && c != "list" && c != "show" && c != "export") {
    return usage_error("--conference, --since and --until apply to list, show and export");
  }
  std::string since, until;
  for (const auto& [option, text, prefix] :
       {std::tuple{"--since", &o.since, &since}, std::tuple{"--until", &o.until, &until}}) {
    if (!text->empty() && !pkt::date_prefix(*text, *prefix)) {
      return usage_error(std::string(option) + " takes YYYY, YYYY-MM or YYYY-MM-DD, not '" +
                         *text + "'");
    }
  }
  if (!since.empty() && !until.empty() && until + std::string(pkt::kPastPrefix) <= since) {
    return usage_error("--until " + until + " is before --since " + since);
  }
  return {};
}

// What export and search take.
Result check_archive_usage(const Options& o) {
  if (o.raw) return usage_error("--raw applies to show only");
  if (o.first) return usage_error("--first applies to verify only");
  const bool export_only = o.no_threads || !o.per_conference.empty();
  if (o.command == "search") {
    if (o.args.size() != 2) return usage_error("search takes a DB and a QUERY");
    if (o.search) return usage_error("--search applies to export html only");
    if (o.pair != pkt::PairChoice::kByFiles) {
      return usage_error("--old and --new do not apply to search");
    }
    if (export_only) return usage_error("--no-threads and --per-conference apply to export");
    int64_t limit = 0;
    if (!search_limit(o, limit)) {
      return usage_error("--limit needs a number from 0 (0: all), not '" + *o.limit + "'");
    }
    if (!o.sort.empty() && o.sort != "rank" && o.sort != "date") {
      return usage_error("--sort takes rank or date, not '" + o.sort + "'");
    }
    return {};
  }
  if (o.json) return usage_error("--json does not apply to export");
  if (o.limit || !o.sort.empty()) return usage_error("--limit and --sort apply to search");
  pkt::ExportForm form;
  if (o.args.empty() || !pkt::export_form_named(o.args[0], form)) {
    return usage_error("export needs a form: mbox, maildir, sqlite or html");
  }
  if (o.search && form != pkt::ExportForm::kHtml) {
    return usage_error("--search applies to export html only");
  }
  if ((form == pkt::ExportForm::kSqlite || form == pkt::ExportForm::kHtml) && export_only) {
    return usage_error("--no-threads and --per-conference apply to export mbox and maildir");
  }
  if (!o.per_conference.empty()) {
    if (o.args.size() < 2) return usage_error("export " + o.args[0] + " needs a PACKET");
    return {};
  }
  if (o.args.size() < 3) return usage_error("export " + o.args[0] + " needs a DEST and a PACKET");
  return {};
}

// What each command takes, checked before any file is opened.
Result check_usage(const Options& o) {
  const std::string& c = o.command;
  if (c.empty()) return usage_error("no command given");
  if (!pkt::is_command(c)) return usage_error("unknown command '" + c + "'");
  if (Result r = check_filter_usage(o); r.cannot_run()) return r;
  if (o.monthly && c != "stats") return usage_error("--monthly applies to stats only");
  if (c == "export" || c == "search") return check_archive_usage(o);
  if (o.no_threads || !o.per_conference.empty()) {
    return usage_error("--no-threads and --per-conference apply to export");
  }
  if (o.limit || !o.sort.empty()) return usage_error("--limit and --sort apply to search");
  if (o.search) return usage_error("--search applies to export html only");
  if (c == "help") {
    if (o.args.size() > 1) return usage_error("help takes one COMMAND");
    if (o.args.size() == 1 && !pkt::is_command(o.args[0])) {
      return usage_error("unknown command '" + o.args[0] + "'");
    }
  } else if (c == "verify") {
    if (o.args.size() != 2) return usage_error("verify takes two packets, OLD and NEW");
    if (o.pair != pkt::PairChoice::kByFiles) {
      return usage_error("--old and --new do not apply to verify");
    }
  } else {
    if (o.args.empty()) {
      return usage_error(c + (c == "stats" ? " needs a PACKET or a DB" : " needs a PACKET"));
    }
    if (c != "show" && c != "stats" && o.args.size() > 1) {
      return usage_error(c + " takes one PACKET, and '" + o.args[1] + "' is one too many");
    }
    if (o.first) return usage_error("--first applies to verify only");
  }
  if (o.raw && c != "show") return usage_error("--raw applies to show only");
  if (o.raw && o.json) return usage_error("--raw and --json exclude each other");
  if (o.json && c == "verify") return usage_error("--json does not apply to verify");
  for (size_t i = 1; c == "show" && i < o.args.size(); ++i) {
    pkt::MessageRange range;
    if (std::string wrong = pkt::parse_message_range(o.args[i], range); !wrong.empty()) {
      return usage_error(wrong);
    }
  }
  return {};
}

void write_stderr(void* /*ctx*/, std::string_view bytes) {
  pkt::write_stream(pkt::StdStream::kError, bytes);
}

Result run_archive(const Options& o, const pkt::MessageFilter& filter, const pkt::Cp437& cp,
                   pkt::Output& out) {
  // An export that is stopped, however, undoes what it began; a wait for a
  // lock ends at the interrupt.
  pkt::install_stop_signals();
  if (o.command == "search") {
    pkt::SearchOptions search;
    search.json = o.json;
    search.bold = !o.json && pkt::is_terminal(pkt::StdStream::kOutput);
    search_limit(o, search.limit);
    search.order = o.sort == "date" ? pkt::SearchOrder::kDate : pkt::SearchOrder::kRank;
    return pkt::search_archive(o.args[0], o.args[1], search, cp, out);
  }
  pkt::Output problems;
  problems.write = write_stderr;
  if (o.command == "stats") {
    // Laid out for the eye on a terminal, a fact a line in a pipe.
    const auto form = o.json ? pkt::StatsForm::kJson
                      : pkt::is_terminal(pkt::StdStream::kOutput) ? pkt::StatsForm::kTerminal
                                                                  : pkt::StatsForm::kLines;
    return pkt::stats_command(o.args, o.pair, o.monthly, form, cp, out, problems);
  }
  pkt::ExportForm form;
  pkt::export_form_named(o.args[0], form);
  pkt::ExportOptions options;
  options.choice = o.pair;
  options.filter = filter;
  options.threads = !o.no_threads;
  options.per_conference = !o.per_conference.empty();
  options.search = o.search ? pkt::SiteSearch::kRequired : pkt::SiteSearch::kIfInstalled;
  const std::string& dest = options.per_conference ? o.per_conference : o.args[1];
  return pkt::export_packets(form, dest, std::span(o.args).subspan(options.per_conference ? 1 : 2),
                             options, cp, out, problems);
}

Result run(const Options& o, pkt::Output& out) {
  pkt::Cp437 cp;
  if (!o.raw || !o.conferences.empty()) {
    if (pkt::SysError e = pkt::load_cp437(cp)) return pkt::cannot_run(pkt::kCp437Source, e);
  }
  pkt::MessageFilter filter;
  for (const std::string& name : o.conferences) {
    if (!filter.add_conference(name, cp)) {
      return {Verdict::kCannotRun, "--conference '" + name +
                                       "' holds a character outside code page 437: no "
                                       "conference has that name"};
    }
  }
  pkt::date_prefix(o.since, filter.since);
  pkt::date_prefix(o.until, filter.until);
  if (o.command == "export" || o.command == "search" || o.command == "stats") {
    return run_archive(o, filter, cp, out);
  }
  if (o.command == "verify") {
    pkt::Packet old_packet, new_packet;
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
  if (o.command == "list") return pkt::list_messages(packet, cp, o.json, out, filter);
  if (o.command == "check") return pkt::check_packet(packet, o.json ? &cp : nullptr, out);
  std::vector<pkt::MessageRange> ranges(o.args.size() - 1);
  for (size_t i = 1; i < o.args.size(); ++i) pkt::parse_message_range(o.args[i], ranges[i - 1]);
  return pkt::show_messages(packet, ranges, o.raw ? nullptr : &cp, o.json, out, filter);
}

// Where Output's pieces go: the first error is kept, and later pieces are
// dropped.
struct Stdout {
  pkt::StreamText text = pkt::StreamText::kUtf8;
  pkt::SysError error{};
};

void write_stdout(void* ctx, std::string_view bytes) {
  auto& to = *static_cast<Stdout*>(ctx);
  if (!to.error) to.error = pkt::write_stream(pkt::StdStream::kOutput, bytes, to.text);
}

// The reason on standard error, on one line whatever the paths in it hold.
void put_error(const std::string& error) {
  pkt::Output err;
  err.write = write_stderr;
  err.put("pktdump: ");
  pkt::put_utf8_text(err, error);
  err.put('\n');
  err.flush();
}

}  // namespace

int main(int argc, char** argv) {
  // pktdump's output is its result: a standard output the caller left
  // closed is a command that cannot run, not one that ran and showed
  // nothing. Asked before the guard opens /dev/null in its place, which it
  // still does, so that no packet file takes its number.
  const bool has_output = pkt::stream_is_open(pkt::StdStream::kOutput);
  // Before any file is opened; with no standard error to tell, the status
  // alone says why the command did not run.
  if (pkt::guard_process()) return static_cast<int>(Verdict::kCannotRun);
  Options o;
  Result r = parse_options(pkt::command_arguments(argc, argv), o);
  if (!has_output) r = {Verdict::kCannotRun, "standard output is closed"};
  Stdout to;
  pkt::Output out;
  out.write = write_stdout;
  out.ctx = &to;
  if (!r.cannot_run() && o.help) {
    out.put(pkt::usage_text());
  } else if (!r.cannot_run() && o.version) {
    out.put("pktdump " PKTDUMP_VERSION "\n");
  } else {
    if (!r.cannot_run()) r = check_usage(o);
    if (o.raw) to.text = pkt::StreamText::kRawBytes;
    if (!r.cannot_run() && o.command == "help") {
      out.put(o.args.empty() ? pkt::usage_text() : pkt::command_help(o.args[0]));
    } else if (!r.cannot_run()) {
      r = run(o, out);
    }
  }
  out.flush();
  if (to.error && !r.cannot_run()) r = pkt::cannot_run("standard output", to.error);
  if (r.cannot_run()) put_error(r.error);
  return static_cast<int>(r.verdict);
}
