/*
 * Holds the table of every option and the parsing built on it. parse_options reads the words once:
 * the first positional word is the command and the rest are its arguments, and each option is
 * found in the table and applied by set_option, which visits the row's field pointer to set,
 * append or parse a value. options_help lays out the help from the same table. A row with empty
 * help adds its name to the heading of the next row's help.
 */
#include "pktdump/options.h"

#include <tuple>

namespace pkt {

namespace {

// Declared here because kOptions names them as its rows' checks before they are defined.
Result check_dates(Options& o);
Result check_tree(Options& o);

// Rows that share one help line share one message, so a misplaced option is reported with its
// group; kPairMisplaced ends in "to " because its rows set names_command.
constexpr std::string_view kPartMisplaced =
    "--conference, --since and --until apply to list, show and export";
constexpr std::string_view kFolderMisplaced = "--no-threads and --per-conference apply to export";
constexpr std::string_view kSearchMisplaced = "--limit and --sort apply to search";
constexpr std::string_view kPairMisplaced = "--old and --new do not apply to ";

// Row order is both the help's order and the check order. --old joins --new's help, --conference
// and --since join --until's, and --limit joins --sort's; check_dates is on --until alone, so the
// two dates are checked at one row.
constexpr OptionRow kOptions[] = {
    {"--old", "", "", "", SetChoice{&Options::pair, PairChoice::kOld},
     "list show check export stats", kPairMisplaced, true, nullptr},
    {"--new", "", "", "read the old pair or the new pair of PACKET",
     SetChoice{&Options::pair, PairChoice::kNew}, "list show check export stats", kPairMisplaced,
     true, nullptr},
    {"--json", "", "",
     "list, show, check, search, stats: JSON Lines, one object\n"
     "per message, problem or count",
     &Options::json, "list show check search stats", "--json does not apply to ", true, nullptr},
    {"--monthly", "", "", "stats: per month rather than per year", &Options::monthly, "stats",
     "--monthly applies to stats only", false, nullptr},
    {"--raw", "", "",
     "show: the texts' bytes as they are, not converted from\n"
     "code page 437",
     &Options::raw, "show", "--raw applies to show only", false, nullptr},
    {"--tree", "", "",
     "list, show: each conversation as a tree, depth-first, a\n"
     "reply indented two blanks under what it answers",
     &Options::tree, "list show", "--tree applies to list and show only", false, check_tree},
    {"--first", "K", "a record number",
     "verify: match OLD's messages with the records of NEW\n"
     "from K on",
     &Options::first, "verify", "--first applies to verify only", false, nullptr},
    {"--conference", "NAME", "a NAME", "", &Options::conferences, "list show export",
     kPartMisplaced, false, nullptr},
    {"--since", "DATE", "a DATE", "", &Options::since, "list show export", kPartMisplaced, false,
     nullptr},
    {"--until", "DATE", "a DATE",
     "list, show, export: only the messages of conference\n"
     "NAME (repeatable), from DATE on, up to DATE",
     &Options::until, "list show export", kPartMisplaced, false, check_dates},
    {"--per-conference", "DIR", "a DIR",
     "export mbox, maildir: one mbox or Maildir++ folder per\n"
     "conference in DIR",
     &Options::per_conference, "export", kFolderMisplaced, false, nullptr},
    {"--no-threads", "", "", "export mbox, maildir: no References: nor In-Reply-To:",
     &Options::no_threads, "export", kFolderMisplaced, false, nullptr},
    {"--keep-escapes", "", "",
     "export mbox, maildir: a terminal's escape sequences (colour\n"
     "codes) kept in the texts, written \\x1B, not left out",
     &Options::keep_escapes, "export", "--keep-escapes applies to export", false, nullptr},
    {"--limit", "N", "a number", "", &Options::limit, "search", kSearchMisplaced, false, nullptr},
    {"--sort", "rank|date", "rank or date", "search: at most N messages; best or newest first",
     &Options::sort, "search", kSearchMisplaced, false, nullptr},
    {"--quiet", "", "", "export: no progress line and no count at the end", &Options::quiet,
     "export", "--quiet applies to export only", false, nullptr},
};

// The tree is drawn in the lines of text, which JSON has no place for.
Result check_tree(Options& o) {
  if (o.tree && o.json) return usage_error("--tree draws lines of text: not with --json");
  return {};
}

// --since and --until as date prefixes, the one not before the other.
Result check_dates(Options& o) {
  // Each date given is parsed into its prefix in o.filter. An empty text is skipped and is not an
  // error, since --since= counts as not given.
  for (auto [option, text, prefix] : {std::tuple{"--since", &o.since, &o.filter.since},
                                      std::tuple{"--until", &o.until, &o.filter.until}}) {
    if (!text->empty() && !date_prefix(*text, *prefix)) {
      return usage_error(std::string(option) + " takes YYYY, YYYY-MM or YYYY-MM-DD, not '" +
                         *text + "'");
    }
  }
  const std::string& since = o.filter.since;
  const std::string& until = o.filter.until;
  // Only compared when both are set. With the prefixes "2019" and "2020", the left side starts
  // with "2019", which sorts below "2020", so it is an error whatever kPastPrefix holds.
  if (!since.empty() && !until.empty() && until + std::string(kPastPrefix) <= since) {
    return usage_error("--until " + until + " is before --since " + since);
  }
  return {};
}

// The option ARG names: exactly its name, or NAME=VALUE for one that takes
// a value.
const OptionRow* find_option(std::string_view arg) {
  // The first row that matches wins. A flag matches only its exact name, so "--json=x" finds no
  // row and is reported as unknown. The index after the name is in range because an exact match
  // has already returned.
  for (const OptionRow& option : kOptions) {
    if (arg == option.name) return &option;
    if (!option.value.empty() && arg.starts_with(option.name) && arg[option.name.size()] == '=') {
      return &option;
    }
  }
  return nullptr;
}

// The names of the options that set `field`, "A and B".
std::string names_setting(PairChoice Options::*field) {
  // For the pair rows this gives "--old and --new", which starts the exclusion message.
  std::string names;
  for (const OptionRow& option : kOptions) {
    const auto* choice = std::get_if<SetChoice>(&option.field);
    if (!choice || choice->field != field) continue;
    if (!names.empty()) names += " and ";
    names += option.name;
  }
  return names;
}

// Sets the field of OPTION, with its value when it takes one.
Result set_option(const OptionRow& option, std::string value, Options& o) {
  // One overload per alternative of OptionField; std::visit calls the one for the row's field
  // pointer.
  struct Set {
    const OptionRow& option;
    std::string& value;
    Options& o;
    Result operator()(bool Options::*field) const {
      o.*field = true;
      return {};
    }
    Result operator()(std::string Options::*field) const {
      o.*field = std::move(value);
      return {};
    }
    Result operator()(std::vector<std::string> Options::*field) const {
      (o.*field).push_back(std::move(value));
      return {};
    }
    Result operator()(std::optional<std::string> Options::*field) const {
      o.*field = std::move(value);
      return {};
    }
    Result operator()(int64_t Options::*field) const {
      // A result of 0 is refused whatever its cause, so "--first=0" reports that it needs a record
      // number from 1.
      o.*field = counting_number(value);
      if (o.*field == 0) {
        return usage_error(std::string(option.name) + " needs " + std::string(option.needs) +
                           " from 1, not '" + value + "'");
      }
      return {};
    }
    Result operator()(SetChoice choice) const {
      PairChoice& field = o.*choice.field;
      // Repeating the same choice is accepted, and a field still at PairChoice{} takes any choice.
      // Two different choices, such as --old then --new, are a usage error.
      if (field != PairChoice{} && field != choice.value) {
        return usage_error(names_setting(choice.field) + " exclude each other");
      }
      field = choice.value;
      return {};
    }
  };
  return std::visit(Set{option, value, o}, option.field);
}

constexpr std::string_view kHelpColumn = "                 ";  // where help lines begin

}  // namespace

std::span<const OptionRow> option_table() { return kOptions; }

bool option_given(const OptionRow& option, const Options& o) {
  // Given means holding more than the default: an optional counts once present, even if empty; a
  // number counts when it is non-zero; a choice counts when the field holds this row's value.
  struct Given {
    const Options& o;
    bool operator()(bool Options::*field) const { return o.*field; }
    bool operator()(std::string Options::*field) const { return !(o.*field).empty(); }
    bool operator()(std::vector<std::string> Options::*field) const {
      return !(o.*field).empty();
    }
    bool operator()(std::optional<std::string> Options::*field) const {
      return (o.*field).has_value();
    }
    bool operator()(int64_t Options::*field) const { return o.*field != 0; }
    bool operator()(SetChoice choice) const { return o.*choice.field == choice.value; }
  };
  return std::visit(Given{o}, option.field);
}

bool option_taken_by(const OptionRow& option, std::string_view command) {
  return in_word_list(option.commands, command);
}

bool in_word_list(std::string_view words, std::string_view word) {
  // Splits on single blanks. With "list show export" and "show", the loop fails on "list", then
  // matches "show".
  for (std::string_view rest = words; !rest.empty();) {
    const size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == word) return true;
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return false;
}

std::string options_help() {
  std::string text, heading;
  for (const OptionRow& option : kOptions) {
    if (!heading.empty()) heading += ", ";
    heading += option.name;
    if (!option.value.empty()) {
      heading += ' ';
      heading += option.value;
    }
    if (option.help.empty()) continue;
    text += "  ";
    text += heading;
    // Beside the heading where it leaves room, else under it.
    if (heading.size() + 3 <= kHelpColumn.size()) {
      text.append(kHelpColumn.size() - 2 - heading.size(), ' ');
    } else {
      text += '\n';
      text += kHelpColumn;
    }
    // Each line break in the help is followed by the column's blanks, so later lines line up under
    // the first.
    for (char ch : option.help) {
      text += ch;
      if (ch == '\n') text += kHelpColumn;
    }
    text += '\n';
    heading.clear();
  }
  return text;
}

Result usage_error(std::string text) {
  return {Verdict::kCannotRun, std::move(text) + " (see pktdump --help)"};
}

Result parse_options(const std::vector<std::string>& args, Options& o) {
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A word is positional after "--", or when it neither starts with "--" nor is -h or -V, so
    // "-x" becomes the command or an argument, not an unknown option.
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
    } else if (const OptionRow* option = find_option(arg)) {
      // The value after "=", or the next word.
      std::string value;
      // Longer than the name means the "=value" form, whose value may be empty. Otherwise an
      // option that takes a value takes the next word whatever it is, even "--json".
      if (arg.size() > option->name.size()) {
        value = arg.substr(option->name.size() + 1);
      } else if (!option->value.empty()) {
        if (i + 1 == args.size()) {
          return usage_error(std::string(option->name) + " needs " + std::string(option->needs));
        }
        value = args[++i];
      }
      // The first failing option ends the parse.
      if (Result r = set_option(*option, std::move(value), o); r.cannot_run()) return r;
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  return {};
}

}  // namespace pkt
