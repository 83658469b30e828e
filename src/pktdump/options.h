// pktdump's command line read into Options: the command, its arguments and
// the options given, each option's value parsed once. parse_options reads
// the words; the command's check (commands.h) parses what depends on the
// command and fills the rest, which its run then uses as it is.
//
// Every option is one row of one table (option_table): its name, its value,
// its help, the field of Options it sets and the commands that take it. The
// parser, --help, the usage checks and the tests that hold the completion
// and the manual to the program all read that table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dump/message_filter.h"
#include "dump/message_ranges.h"
#include "export/export_command.h"
#include "archive/search_command.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

struct Options {
  std::string command;
  std::vector<std::string> args;
  bool help = false;
  bool version = false;
  PairChoice pair = PairChoice::kByFiles;
  bool json = false;
  bool raw = false;
  bool monthly = false;
  int64_t first = 0;
  std::vector<std::string> conferences;
  std::string since, until;
  bool no_threads = false;
  bool keep_escapes = false;  // export mbox, maildir: escape sequences kept
  std::string per_conference;
  std::optional<std::string> limit;
  std::string sort;
  bool quiet = false;   // export: no progress line, no closing line
  bool tree = false;    // list, show: conversations as reply trees

  // Filled by the checks from the words above.
  MessageFilter filter;  // since and until; the conferences need code page 437
  const ExportFormRow* form = nullptr;
  int64_t limit_count = kDefaultSearchLimit;
  SearchOrder order = SearchOrder::kRank;
  std::vector<MessageRange> ranges;
};

// What an option sets, and so whether it was given:
//   bool             set; given when set
//   std::string      its value; given when not empty (--since= is as good
//                    as no --since)
//   vector<string>   its value added: the option is repeatable
//   optional<string> its value, whatever it is
//   int64_t          its value, a counting number from 1
//   PairChoice       `value`, which another option of the field excludes
struct SetChoice {
  PairChoice Options::*field;
  PairChoice value;
};
using OptionField =
    std::variant<bool Options::*, std::string Options::*, std::vector<std::string> Options::*,
                 std::optional<std::string> Options::*, int64_t Options::*, SetChoice>;

struct OptionRow {
  std::string_view name;
  // Its value's name in the help ("DATE"), and what a user is told it
  // needs when it is missing ("a DATE"); both empty for an option that
  // takes none.
  std::string_view value;
  std::string_view needs;
  // Its lines in the help's list of options, a line break between lines;
  // empty where it shares the help of the row after it, which then names
  // both.
  std::string_view help;
  OptionField field;
  // The commands that take it, a blank apart.
  std::string_view commands;
  // What a user is told who gives it to a command that does not take it:
  // the words end in the command's name where `names_command` is set.
  std::string_view misplaced;
  bool names_command;
  // What is checked once this option is in place, whether or not it was
  // given (the dates: the one not before the other); may be null.
  Result (*check)(Options& o);
};

// Every option, in the order of the help, which is also the order in which
// they are checked: the first out of place is the one a user hears of.
std::span<const OptionRow> option_table();

// Whether the option was given, to take effect.
bool option_given(const OptionRow& option, const Options& o);

// Whether `command` takes the option.
bool option_taken_by(const OptionRow& option, std::string_view command);

// Whether `word` is one of `words`, a blank apart.
bool in_word_list(std::string_view words, std::string_view word);

// The help's list of options.
std::string options_help();

// A usage error: the reason, and where to read the usage.
Result usage_error(std::string text);

// Reads the words after the program's name into `o`; a usage error for an
// unknown option or one without its value.
Result parse_options(const std::vector<std::string>& args, Options& o);

}  // namespace pkt
