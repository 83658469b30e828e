#include "pktdump/command_runs.h"

#include <span>
#include <string>
#include <vector>

#include "dump/check.h"
#include "dump/list.h"
#include "dump/show.h"
#include "dump/verify.h"
#include "forms/indented_output.h"
#include "export/export_command.h"
#include "archive/archive_path.h"
#include "archive/search_command.h"
#include "stats/stats_command.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "pktdump/packet_tree.h"
#include "read/packet_files.h"

namespace pkt {

namespace {

// Code page 437, which every command but show --raw shows texts through,
// and the part of the packets taken. A conference is named in UTF-8 and
// compared in code page 437, so naming one needs the table even with --raw.
Result load_texts(const Options& o, Cp437& cp, MessageFilter& filter) {
  if (!o.raw || !o.conferences.empty()) {
    if (SysError e = load_cp437(cp)) return cannot_run(kCp437Source, e);
  }
  filter = o.filter;
  for (const std::string& name : o.conferences) {
    if (!filter.add_conference(name, cp)) {
      return {Verdict::kCannotRun, "--conference '" + name +
                                       "' holds a character outside code page 437: no "
                                       "conference has that name"};
    }
  }
  return {};
}

// Two blanks a level of the tree: list's fields stay where awk finds them,
// and a reply stands out under what it answers.
std::string tree_indent(int depth) { return std::string(2 * static_cast<size_t>(depth), ' '); }

}  // namespace

Result run_list(const Options& o, const Streams& streams) {
  Cp437 cp;
  MessageFilter filter;
  if (Result r = load_texts(o, cp, filter); r.cannot_run()) return r;
  Packet packet;
  if (Result r = open_packet(o.args[0], o.pair, packet); r.cannot_run()) return r;
  if (!o.tree) return list_messages(packet, cp, o.json, streams.out, filter);
  std::vector<TreePlace> places;
  if (Result r = packet_tree(o.args[0], o.pair, places); r.cannot_run()) return r;
  IndentedOutput out(streams.out);
  for (const TreePlace& place : places) {
    out.set_indent(tree_indent(place.depth));
    bool end = false;
    if (Result r = list_message(packet, place.number, cp, false, out.out(), filter, end);
        r.cannot_run()) {
      return r;
    }
  }
  out.flush();
  return {};
}

Result run_show(const Options& o, const Streams& streams) {
  Cp437 cp;
  MessageFilter filter;
  if (Result r = load_texts(o, cp, filter); r.cannot_run()) return r;
  Packet packet;
  if (Result r = open_packet(o.args[0], o.pair, packet); r.cannot_run()) return r;
  if (!o.tree) {
    return show_messages(packet, o.ranges, o.raw ? nullptr : &cp, o.json, streams.out, filter);
  }
  // The messages asked for, in the order of their trees, each indented
  // whole; the numbers past the last message after them, as show reports
  // them.
  std::vector<TreePlace> places;
  if (Result r = packet_tree(o.args[0], o.pair, places); r.cannot_run()) return r;
  const int64_t count = packet.messages();
  const auto asked = [&](int64_t n) {
    if (o.ranges.empty()) return true;
    for (const MessageRange& range : o.ranges) {
      if (n >= range.first && (range.open() || n <= range.last)) return true;
    }
    return false;
  };
  IndentedOutput out(streams.out);
  Result result;
  bool shown = false;
  const auto show = [&](int64_t n, int depth) -> Result {
    // A message the filter does not take shows nothing, not even the line
    // between messages.
    std::span<const uint8_t> record;
    if (n <= count) {
      if (Result r = read_record(packet, n, record); r.cannot_run()) return r;
    }
    if (!record.empty() && !filter.takes_record(packet.kind, record)) return {};
    out.set_indent(tree_indent(depth));
    if (shown) out.out().put('\n');
    shown = true;
    const MessageRange one[] = {{n, n}};
    Result r = show_messages(packet, one, o.raw ? nullptr : &cp, false, out.out(), filter);
    if (r.cannot_run()) return r;
    if (r.verdict == Verdict::kProblems) result.verdict = Verdict::kProblems;
    return {};
  };
  for (const TreePlace& place : places) {
    if (!asked(place.number)) continue;
    if (Result r = show(place.number, place.depth); r.cannot_run()) return r;
  }
  for (const MessageRange& range : o.ranges) {
    const int64_t last = range.open() ? count : range.last;
    if (range.first > count || last > count) {
      if (Result r = show(std::max(range.first, count + 1), 0); r.cannot_run()) return r;
    }
  }
  out.flush();
  return result;
}

Result run_check(const Options& o, const Streams& streams) {
  Cp437 cp;
  MessageFilter filter;
  if (Result r = load_texts(o, cp, filter); r.cannot_run()) return r;
  Packet packet;
  if (Result r = open_packet(o.args[0], o.pair, packet); r.cannot_run()) return r;
  return check_packet(packet, o.json ? &cp : nullptr, streams.out);
}

Result run_verify(const Options& o, const Streams& streams) {
  Cp437 cp;
  MessageFilter filter;
  if (Result r = load_texts(o, cp, filter); r.cannot_run()) return r;
  Packet old_packet, new_packet;
  if (Result r = open_packet(o.args[0], PairChoice::kOld, old_packet); r.cannot_run()) return r;
  if (Result r = open_packet(o.args[1], PairChoice::kNew, new_packet); r.cannot_run()) return r;
  return verify_conversion(old_packet, new_packet, o.first, cp, streams.out);
}

// The part of the packets taken, as it was given: "--since 1995".
std::string part_words(const Options& o) {
  std::string words;
  const auto add = [&words](std::string_view option, const std::string& value) {
    if (value.empty()) return;
    if (!words.empty()) words += ' ';
    words += option;
    words += ' ';
    words += value;
  };
  for (const std::string& name : o.conferences) add("--conference", name);
  add("--since", o.since);
  add("--until", o.until);
  return words;
}

Result run_export(const Options& o, const Streams& streams) {
  Cp437 cp;
  ExportOptions options;
  if (Result r = load_texts(o, cp, options.filter); r.cannot_run()) return r;
  options.choice = o.pair;
  options.threads = !o.no_threads;
  options.keep_escapes = o.keep_escapes;
  options.per_conference = !o.per_conference.empty();
  ExportProgress progress(streams.problems);
  if (!o.quiet && is_terminal(StdStream::kError)) options.progress = &progress;
  const std::string& dest = options.per_conference ? o.per_conference : o.args[1];
  ExportTally tally;
  const Result r =
      export_packets(*o.form, dest, std::span(o.args).subspan(options.per_conference ? 1 : 2),
                     options, cp, streams.out, streams.problems, tally);
  progress.erase();
  streams.out.flush();  // an mbox on standard output: whether it was written
  if (r.cannot_run() || (streams.out_error && *streams.out_error)) return r;
  // A part that leaves nothing is most likely a part mistyped: said even
  // to --quiet.
  if (!options.filter.takes_all() && tally.added + tally.already_there + tally.problems == 0) {
    streams.problems.put("no message matches " + part_words(o) + "\n");
  } else if (!o.quiet) {
    streams.problems.put(closing_line(tally) + "\n");
  }
  streams.problems.flush();
  return r;
}

Result run_search(const Options& o, const Streams& streams) {
  Cp437 cp;
  MessageFilter filter;
  if (Result r = load_texts(o, cp, filter); r.cannot_run()) return r;
  SearchOptions search;
  search.json = o.json;
  search.bold = !o.json && streams.out_is_terminal;
  search.limit = o.limit_count;
  search.order = o.order;
  return search_archive(archive_path(o.args[0]), o.args[1], search, cp, streams.out,
                        streams.problems);
}

Result run_stats(const Options& o, const Streams& streams) {
  Cp437 cp;
  MessageFilter filter;
  if (Result r = load_texts(o, cp, filter); r.cannot_run()) return r;
  // Laid out for the eye on a terminal, a fact a line in a pipe.
  const auto form = o.json                    ? StatsForm::kJson
                    : streams.out_is_terminal ? StatsForm::kTerminal
                                              : StatsForm::kLines;
  // A website's folder stands for its index.
  std::vector<std::string> args = o.args;
  if (args.size() == 1) args[0] = archive_path(args[0]);
  return stats_command(args, o.pair, o.monthly, form, cp, streams.out, streams.problems);
}

}  // namespace pkt
