/*
 * Checks each pktdump command's arguments before any file is opened. On success, a check stores
 * what its run needs into o: show the message ranges, export the form, search the limit count and
 * order. Each failure returns usage_error with a message naming what is wrong, and an empty Result
 * means the arguments pass.
 */
#include "pktdump/command_checks.h"

#include <string_view>
#include <vector>

namespace pkt {

Result check_one_packet(Options& o) {
  if (o.args.empty()) return usage_error(o.command + " needs a PACKET");
  if (o.args.size() > 1) {
    return usage_error(o.command + " takes one PACKET, and '" + o.args[1] + "' is one too many");
  }
  return {};
}

Result check_show(Options& o) {
  if (o.args.empty()) return usage_error("show needs a PACKET");
  if (o.raw && o.json) return usage_error("--raw and --json exclude each other");
  // One range for each argument after the packet. If any range fails to parse, the error is
  // returned and no later argument is looked at.
  o.ranges.resize(o.args.size() - 1);
  for (size_t i = 1; i < o.args.size(); ++i) {
    if (std::string wrong = parse_message_range(o.args[i], o.ranges[i - 1]); !wrong.empty()) {
      return usage_error(wrong);
    }
  }
  return {};
}

Result check_verify(Options& o) {
  if (o.args.size() != 2) return usage_error("verify takes two packets, OLD and NEW");
  return {};
}

namespace {

// "a, b or c" of the words given.
std::string listed(const std::vector<std::string_view>& words, std::string_view last_joint) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // For example, {"a", "b", "c"} with " or " gives "a, b or c". A single word gives just that
    // word.
    if (i > 0) text += i + 1 == words.size() ? last_joint : ", ";
    text += words[i];
  }
  return text;
}

}  // namespace

Result check_export(Options& o) {
  // When there is no argument, o.form is left as it was, and the test below reports the forms by
  // name.
  if (!o.args.empty()) o.form = export_form_named(o.args[0]);
  if (!o.form) {
    std::vector<std::string_view> names;
    for (const ExportFormRow& form : export_forms()) names.push_back(form.name);
    return usage_error("export needs a form: " + listed(names, " or "));
  }
  // Both options change how mailboxes are laid out, so only the forms opened per conference accept
  // them.
  const bool per_mailbox = o.no_threads || !o.per_conference.empty();
  if (!o.form->open_per_conference && per_mailbox) {
    std::vector<std::string_view> names;
    for (const ExportFormRow& form : export_forms()) {
      if (form.open_per_conference) names.push_back(form.name);
    }
    return usage_error("--no-threads and --per-conference apply to export " +
                       listed(names, " and "));
  }
  if (o.keep_escapes && !o.form->open_per_conference) {
    return usage_error("--keep-escapes applies to export mbox and maildir");
  }
  // With --per-conference, the option's value is the destination, so the arguments are FORM
  // PACKET... rather than FORM DEST PACKET...
  if (!o.per_conference.empty()) {
    if (o.args.size() < 2) return usage_error("export " + o.args[0] + " needs a PACKET");
    return {};
  }
  if (o.args.size() < 3) return usage_error("export " + o.args[0] + " needs a DEST and a PACKET");
  return {};
}

Result check_search(Options& o) {
  if (o.args.size() != 2) return usage_error("search takes a DB and a QUERY");
  // --limit: a number from 0, which is every match.
  if (o.limit) {
    // counting_number returning 0 is taken as a failure, so "0" is tested first. It is the only
    // way to ask for every match.
    o.limit_count = *o.limit == "0" ? 0 : counting_number(*o.limit);
    if (*o.limit != "0" && o.limit_count == 0) {
      return usage_error("--limit needs a number from 0 (0: all), not '" + *o.limit + "'");
    }
  }
  if (!o.sort.empty() && o.sort != "rank" && o.sort != "date") {
    return usage_error("--sort takes rank or date, not '" + o.sort + "'");
  }
  // When no --sort is given, the order is rank.
  o.order = o.sort == "date" ? SearchOrder::kDate : SearchOrder::kRank;
  return {};
}

Result check_stats(Options& o) {
  if (o.args.empty()) return usage_error("stats needs a PACKET or a DB");
  return {};
}

}  // namespace pkt
