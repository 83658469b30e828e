/*
 * Holds the single table of pktdump's commands and everything derived from it: lookup by name, the
 * full usage text, one command's help, and the usage check that picks a command before it runs.
 * `check_usage` finds the row the command line names and rejects options that row neither takes
 * nor ignores. It then runs every option row's own check, and last the command's own check. Each
 * row's `run` receives the `Options` those checks filled. The `help` command is itself a row, so
 * its check and run live here beside the table.
 */
#include "pktdump/commands.h"

#include "pktdump/command_checks.h"
#include "pktdump/command_runs.h"

namespace pkt {

namespace {

// Declared ahead of the table because `kCommands` names these two as the help row's check and run,
// while their bodies use `find_command`, `usage_text` and `command_help`, which come after it.
Result check_help(Options& o);
Result run_help(const Options& o, const Streams& streams);

// The row order is the order of the usage lines and of the command list in `usage_text`.
// `find_command` returns the first row with a matching name, so each name must appear once. Each
// detail ends in a newline, which `command_help` relies on to end its text. Only export, search
// and stats stop in order on an interrupt. The help row's ignores list lets --old, --new, --json
// and --first pass unused, so `help` accepts them whatever else the line held. The tests in
// commands_test.cc compare these synopses and names with the option table, the bash completion and
// the manual page.
constexpr Command kCommands[] = {
    {"list", "[--old | --new] [--json | --tree] [PART] list PACKET",
     "one line per message: number, date, INFO[1], INFO[2], subject,\n"
     "conference, status, body size",
     "Writes one line per message, fields two blanks apart: the number (from\n"
     "1), the date and time, INFO[1], INFO[2], SUBJECT and CONFERENCE in\n"
     "double quotes, the status bits by name (NOSTATUS for none), and the body\n"
     "size: \"N bytes\" of a new packet, \"N lines\" of an old one.\n"
     "\n"
     "  --old, --new  read the old pair or the new pair of PACKET\n"
     "  --json        one JSON object per message\n"
     "  --tree        each conversation as a tree: its first message, then each\n"
     "                reply under the one it answers, two blanks in a level, the\n"
     "                replies to a message by date; conversations in the order\n"
     "                of their first messages in PACKET\n"
     "  PART          --conference NAME (repeatable), --since DATE, --until DATE:\n"
     "                only those messages, under their numbers\n"
     "\n"
     "Exit status: 0 listed, 2 the packet could not be read.\n",
     "", false, check_one_packet, run_list},
    {"show", "[--old | --new] [--json | --raw] [--tree] [PART] show PACKET [N | N-M | N-]...",
     "every field and the text of messages N, N-M (N to M) and N- (N to\n"
     "the last); of all messages when none is given",
     "Writes each message asked for, in the order given: a line \"message N\",\n"
     "one line \"NAME: value\" per field of its pointer record, \"text:\", its\n"
     "text (a new packet's body decoded, an old packet's lines joined) and\n"
     "\"end of message N\", an empty line between messages. Messages are\n"
     "asked for by number (N), by range (N-M, from N to M) or from a number\n"
     "on (N-, from N to the last message); all of them when none is given.\n"
     "A number past the last message is reported as no such message, and so\n"
     "is a range that runs past it, once, at its first missing number; so is\n"
     "a text that cannot be shown whole.\n"
     "\n"
     "  --old, --new  read the old pair or the new pair of PACKET\n"
     "  --json        one JSON object per message\n"
     "  --raw         the texts' bytes as they are, not converted from code\n"
     "                page 437\n"
     "  --tree        the messages asked for in the order of their conversations'\n"
     "                trees, as list --tree, each indented whole by its level\n"
     "  PART          --conference NAME (repeatable), --since DATE, --until DATE:\n"
     "                of the messages asked for, only those\n"
     "\n"
     "Exit status: 0 shown, 1 a message missing or a text not shown whole,\n"
     "2 the command could not run.\n",
     "", false, check_show, run_show},
    {"check", "[--old | --new] [--json] check PACKET",
     "every problem of the packet with its file and byte offset, then a\n"
     "summary; duplicates are reported but are no damage",
     "Reads the whole packet and writes one line per problem,\n"
     "\"FILE:OFFSET: message N: what is wrong\", then a summary line. A new\n"
     "packet's messages that repeat an earlier one (the same old packet\n"
     "converted twice) are reported as duplicates, which are no damage; so is\n"
     "a trailing fragment of a new pointer file, noted as a record a run is\n"
     "appending or one that the next run writes over. For an old packet it\n"
     "tells what the converter would meet, and the message at which a\n"
     "conversion stops with 100.\n"
     "\n"
     "  --old, --new  read the old pair or the new pair of PACKET\n"
     "  --json        one JSON object per problem, then a summary object\n"
     "\n"
     "Exit status: 0 no problem (duplicates alone included), 1 problems\n"
     "found, 2 the packet could not be read.\n",
     "", false, check_one_packet, run_check},
    {"verify", "[--first K] verify OLD NEW",
     "whether NEW holds a conversion of OLD: in the last run of records\n"
     "with the keys of OLD's messages, or in the records from K on",
     "Proves that the new packet NEW holds a conversion of the old packet OLD.\n"
     "Without --first it finds the records that hold it: the last run of\n"
     "records of NEW whose keys are those of OLD's first messages, and says\n"
     "which in a line \"using records F to L of NEW\". Each record must then\n"
     "hold exactly what the converter writes for its message: the copied\n"
     "texts, the packed date, the status, the key, and a body that follows\n"
     "the one before and decodes to the message's lines. One line per\n"
     "mismatch, \"message I (record R): what differs\", then a summary line.\n"
     "\n"
     "  --first K  match OLD's messages with the records from K on\n"
     "\n"
     "Exit status: 0 a conversion of OLD, 1 mismatches found or no run of\n"
     "records holds one, 2 the command could not run.\n",
     "", false, check_verify, run_verify},
    {"export",
     "[--old | --new] [PART] [--no-threads] [--keep-escapes] [--quiet]\n"
     "               export mbox|maildir|sqlite|html DEST PACKET...\n"
     "       pktdump [--old | --new] [PART] [--no-threads] [--keep-escapes]\n"
     "               [--quiet] export mbox|maildir --per-conference DIR PACKET...",
     "every message of the packets into an mbox (DEST - for standard\n"
     "output), a Maildir, an SQLite database or a static website; or one\n"
     "mbox or Maildir++ folder per conference",
     "Writes every message of each PACKET, old or new, as an RFC 5322 mail\n"
     "message in UTF-8: appended to the mbox file DEST (mboxrd; - for standard\n"
     "output), as a file of the Maildir DEST (made where missing), or as a row\n"
     "of the SQLite database DEST (made where missing), one transaction per\n"
     "packet, with a full-text index, or as pages of the static website in the\n"
     "folder DEST (made where missing): the conferences, their conversations\n"
     "newest activity first, each conversation with its messages, indexes by\n"
     "date and charts; a second export adds its messages and rewrites only the\n"
     "pages that change. Its search page (the site served over HTTP) finds what\n"
     "search finds: words, phrases, -word, word*, from:, to:, subject:, conf:,\n"
     "date: and OR. A message has the same Message-ID from an old packet and\n"
     "from its conversion, and a Maildir, database or website that holds it\n"
     "already does not take it again. A message that cannot be read is\n"
     "reported on standard error as check reports it, and left out.\n"
     "An mbox is locked as mail programs lock it, and an export that stops\n"
     "leaves it as it was. No export writes into a file it reads.\n"
     "\n"
     "An export ends with a line on standard error: \"N messages exported, M\n"
     "already there, P with problems\" (the problems where there were some).\n"
     "On a terminal, one that runs longer than a second shows the messages\n"
     "done, of how many, and the rate. A PART that leaves no message says\n"
     "\"no message matches PART\", and the export exits 0.\n"
     "\n"
     "Mail names its conversation (one conference, one subject without its\n"
     "reply prefixes) in References:, and a reply also in In-Reply-To:, so\n"
     "that mail readers thread it. A database of schema version 1 is brought\n"
     "to version 2 (with the conversation) by the first export into it.\n"
     "\n"
     "  --old, --new          read the old pair or the new pair of each PACKET\n"
     "  --conference NAME     only the messages of conference NAME, letter case\n"
     "                        aside; repeatable\n"
     "  --since DATE          only the messages from DATE on (YYYY, YYYY-MM or\n"
     "                        YYYY-MM-DD: the whole year, month or day)\n"
     "  --until DATE          only the messages up to DATE, through it\n"
     "  --per-conference DIR  mbox, maildir: in place of DEST, one mbox DIR/NAME\n"
     "                        or one Maildir++ folder DIR/.NAME/ per conference;\n"
     "                        NAME is the conference's in lower case, a blank as\n"
     "                        _, other than letters, digits and - as +HH\n"
     "  --no-threads          mbox, maildir: no References: nor In-Reply-To:\n"
     "  --keep-escapes        mbox, maildir: a terminal's escape sequences\n"
     "                        (colour codes) kept in the texts, written \\x1B,\n"
     "                        rather than left out\n"
     "  --quiet               no progress line and no closing line\n"
     "\n"
     "A message with no real date is in no date range.\n"
     "\n"
     "Exit status: 0 exported, 1 a message could not be read, 2 the command\n"
     "could not run, or stopped and was undone.\n",
     "", true, check_export, run_export},
    {"search", "[--json] [--limit N] [--sort rank|date] search DB QUERY",
     "the messages of a database that match QUERY, best first, with the\n"
     "words around the match",
     "Writes the messages of the archive DB (a database made by export\n"
     "sqlite, or a website made by export html: its folder or the\n"
     "pktdump-site.sqlite in it) that match QUERY, each as list writes it after the packet it came from\n"
     "in quotes, and under it the words of its text around the match (the\n"
     "matched ones in bold on a terminal). Then, when more match than are\n"
     "shown, a line saying how many.\n"
     "\n"
     "QUERY:\n"
     "  word              a word as typed, punctuation and all: C++, C#, .NET,\n"
     "                    don't, x@y, 3.5 and Re: are words, not found inside a\n"
     "                    longer one (C++ is not in C+++, nor is it C); accents\n"
     "                    and letter case aside\n"
     "  \"a phrase\"        these words in this order\n"
     "  word*             words that begin so\n"
     "  a b, a AND b      both\n"
     "  a OR b            either; OR binds closer than the blank\n"
     "  -a, NOT a         not a\n"
     "  from:W  to:W  subject:W   W (a word, word* or \"a phrase\") in INFO[1],\n"
     "                    INFO[2] or SUBJECT\n"
     "  conference:NAME, conf:NAME     that conference, letter case aside\n"
     "  date:1994  date:1994-03  date:1994-03-01  date:FROM..TO\n"
     "                    that year, month or day, or FROM to TO (both\n"
     "                    included; either may be left out)\n"
     "  private:yes  private:no\n"
     "A query of more than 256 words (OR, AND and NOT aside) is refused, as is\n"
     "one whose word* begin words in more than 500,000 places of messages, and\n"
     "one still running after 3 seconds.\n"
     "\n"
     "  --json            one JSON object per message, \"packet\" first and\n"
     "                    \"snippet\" last; then {\"kind\":\"more\",\"count\":N}\n"
     "  --limit N         at most N messages (20 unless given; 0: all)\n"
     "  --sort rank|date  best match first (the default), or newest first\n"
     "\n"
     "Exit status: 0 found, 1 nothing found (said on standard error, with the\n"
     "words of the database nearest to those of the query it does not hold),\n"
     "2 the command could not run (a query that cannot be understood or is\n"
     "refused is explained in one line).\n",
     "", true, check_search, run_search},
    {"stats", "[--old | --new] [--json] [--monthly] stats PACKET... | DB",
     "messages, bytes and dates overall, per conference and per year; the\n"
     "10 most active authors and the 10 longest conversations",
     "Counts the messages of the packets, each read once, or of the archive\n"
     "DB (a database made by export sqlite, or a website made by export html:\n"
     "its folder or the pktdump-site.sqlite in it): messages, bytes of text and the first and\n"
     "last date overall and per conference; messages and bytes per year (per\n"
     "month with --monthly); the 10 authors (INFO[1]) with the most messages\n"
     "and the 10 conversations (one conference, one subject without its reply\n"
     "prefixes) with the most. On a terminal as tables with bars; in a pipe\n"
     "one fact a line (total, conference, year or month, author,\n"
     "conversation), fields two blanks apart. A message in two of the packets\n"
     "counts twice. A message that cannot be read is reported on standard\n"
     "error as check reports it, and left out.\n"
     "\n"
     "  --old, --new  read the old pair or the new pair of each PACKET\n"
     "  --json        one JSON object per line of the pipe's form\n"
     "  --monthly     per month rather than per year\n"
     "\n"
     "Exit status: 0 counted, 1 a message could not be read, 2 the command\n"
     "could not run.\n",
     "", true, check_stats, run_stats},
    {"help", "help [COMMAND]", "this text, or what one COMMAND does and takes",
     "Writes the usage of pktdump, or what COMMAND does and takes.\n"
     "\n"
     "Exit status: 0 written, 2 no such command.\n",
     "--old --new --json --first", false, check_help, run_help},
};

// Ten blanks: each command's name line is padded or cut to this width, and each later line of a
// summary starts with it, so summaries line up in one column. A name longer than eight characters
// would be cut by the padding in `usage_text`.
constexpr std::string_view kColumn = "          ";  // where a summary's lines begin

// Accepts zero arguments (the whole usage) or exactly one that names a command in the table. More
// than one, or an unknown name, is a usage error. The default `Result` is returned otherwise.
Result check_help(Options& o) {
  if (o.args.size() > 1) return usage_error("help takes one COMMAND");
  if (o.args.size() == 1 && !find_command(o.args[0])) {
    return usage_error("unknown command '" + o.args[0] + "'");
  }
  return {};
}

// The check has already ensured that any argument names a command, so `command_help` returns a
// non-empty text here. With no argument the whole usage is written instead.
Result run_help(const Options& o, const Streams& streams) {
  streams.out.put(o.args.empty() ? usage_text() : command_help(o.args[0]));
  return {};
}

}  // namespace

// A view over the static table, valid for the whole run of the program; the tests iterate it to
// compare the table with the completion and the manual.
std::span<const Command> commands() { return kCommands; }

// A linear, exact and case-sensitive comparison; "List" finds nothing. Null is returned when no
// row matches, which `check_help`, `command_help` and `check_usage` each treat as an unknown
// command.
const Command* find_command(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Builds the text in three blocks: one usage line per row, the list of commands with their
// summaries, then the options.
std::string usage_text() {
  std::string text;
  for (const Command& c : kCommands) {
    // `text` is empty only before the first row, so only the first line reads "usage: pktdump ".
    // Later lines use seven blanks in place of "usage: " so that "pktdump" lines up. Export's
    // synopsis carries its own "\n       pktdump " continuation lines, which line up the same way.
    text += text.empty() ? "usage: pktdump " : "       pktdump ";
    text += c.synopsis;
    text += '\n';
  }
  text +=
      "       pktdump -h | --help | -V | --version\n"
      "\n"
      "A packet is named by its base path; its extension, if given, is dropped.\n"
      "The files present tell an old pair (.PTO, .DTO) from a new one (.PLP,\n"
      ".PLD); --old or --new chooses when both are there. Packets are only\n"
      "read; export writes nothing but its DEST. PART takes a part of the\n"
      "messages: --conference NAME (repeatable), --since DATE, --until DATE.\n"
      "\n"
      "Commands:\n";
  // Each entry is two blanks, the name padded to the column, then the summary.
  for (const Command& c : kCommands) {
    std::string line = "  " + std::string(c.name);
    // For "list", the string "  list" is 6 characters long and gets four blanks, so its summary
    // starts at column 10.
    line.resize(kColumn.size(), ' ');
    text += line;
    // Copying the summary character by character lets each embedded newline be followed by
    // `kColumn`. A two-line summary's second line thus starts under its first, not at the margin.
    // The summary's last line gets no such indent; the newline appended after the loop ends it.
    for (char ch : c.summary) {
      text += ch;
      if (ch == '\n') text += kColumn;
    }
    text += '\n';
  }
  text +=
      "\n"
      "Options:\n";
  // The option lines come from the option table in options.h. The three lines that follow (--, -h
  // and -V) are fixed here, not taken from that table.
  text += options_help();
  text +=
      "  --             what follows is no option\n"
      "  -h, --help     this text; pktdump help COMMAND tells more of one\n"
      "  -V, --version  the version of pktdump\n"
      "\n"
      "Exit status: 0 all well, 1 problems or mismatches found (search: nothing\n"
      "found), 2 the command could not run (a usage error, or a file missing\n"
      "or unreadable).\n";
  return text;
}

// For an unknown name this returns an empty string rather than an error. The result is "usage:
// pktdump ", the synopsis, a blank line, then the detail, which carries its own final newline.
std::string command_help(std::string_view command) {
  const Command* c = find_command(command);
  if (!c) return {};
  return "usage: pktdump " + std::string(c->synopsis) + "\n\n" + std::string(c->detail);
}

// The order of checks matters: no command, then an unknown command, then the option rows in table
// order, then the command's own check. The first failure is returned, so an option's usage error
// is reported before anything the command's own check would find. `command` is set at the lookup,
// null for an unknown name, and remains set even when a later check fails.
Result check_usage(Options& o, const Command*& command) {
  if (o.command.empty()) return usage_error("no command given");
  command = find_command(o.command);
  if (!command) return usage_error("unknown command '" + o.command + "'");
  for (const OptionRow& option : option_table()) {
    // An option is refused only if it was given, its row does not take this command, and the
    // command's ignores list does not name it. The message is the row's `misplaced` text, with the
    // command's name appended when the row asks for it.
    if (option_given(option, o) && !option_taken_by(option, o.command) &&
        !in_word_list(command->ignores, option.name)) {
      return usage_error(std::string(option.misplaced) +
                         (option.names_command ? o.command : std::string()));
    }
    // Every row that has a check runs it, whether or not that option was given; each such check
    // must therefore accept an absent option.
    if (option.check) {
      // Only a result that cannot run stops the check here; any other result from an option's
      // check is dropped, and the remaining rows are still checked.
      if (Result r = option.check(o); r.cannot_run()) return r;
    }
  }
  // The command's own check runs last, so it sees `o` after every option check has parsed its
  // values into it.
  return command->check(o);
}

}  // namespace pkt
