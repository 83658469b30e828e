// pktdump's commands, each once in one table: its name, its usage and help,
// the options it takes, the check of what it was given and the function
// that runs it. The help (--help, help, help COMMAND), the usage checks and
// the dispatch all come from that table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "forms/output.h"
#include "platform/sys_error.h"
#include "pktdump/options.h"
#include "read/result.h"

namespace pkt {

// Where a command writes: its output, the problems it reports on the way
// (standard error), and whether the output is a terminal.
struct Streams {
  Output& out;
  Output& problems;
  bool out_is_terminal = false;
  // The first error writing the output, where one has been met; the
  // program then ends on it, and a command says nothing more.
  const SysError* out_error = nullptr;
};

struct Command {
  std::string_view name;
  std::string_view synopsis;  // after "pktdump "
  std::string_view summary;   // its lines in the list of commands
  std::string_view detail;    // the body of help COMMAND
  // The options it takes are those whose rows name it (options.h). Those
  // it lets pass unused, a blank apart: help writes the help whatever
  // packets and forms the rest of the line was about.
  std::string_view ignores;
  // Whether an interrupt must stop it in order: it undoes what it began,
  // and a wait for a lock ends there.
  bool stops_in_order;
  // What it was given, checked before any file is opened; fills the parsed
  // values of `o` that run uses.
  Result (*check)(Options& o);
  Result (*run)(const Options& o, const Streams& streams);
};

std::span<const Command> commands();

// The command of that name, or null.
const Command* find_command(std::string_view name);

// The usage of pktdump, for --help and help.
std::string usage_text();

// What `command` does and takes; empty for a name that is no command.
std::string command_help(std::string_view command);

// The command `o` names, checked with what it was given: a usage error for
// no command, an unknown one, an option it does not take, a date that is
// none, or what its own check finds.
Result check_usage(Options& o, const Command*& command);

}  // namespace pkt
