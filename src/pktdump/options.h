// pktdump's command line read into Options: the command, its arguments and
// the options given, each option's value parsed once. parse_options reads
// the words; the command's check (commands.h) parses what depends on the
// command and fills the rest, which its run then uses as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dump/message_filter.h"
#include "dump/message_ranges.h"
#include "export/export_command.h"
#include "archive/search_command.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// The options a command takes, one bit each (-h, -V and -- go with every
// command and are none of them).
enum OptionBit : uint32_t {
  kOld = 1U << 0,
  kNew = 1U << 1,
  kJson = 1U << 2,
  kRaw = 1U << 3,
  kMonthly = 1U << 4,
  kFirst = 1U << 5,
  kConference = 1U << 6,
  kSince = 1U << 7,
  kUntil = 1U << 8,
  kPerConference = 1U << 9,
  kNoThreads = 1U << 10,
  kLimit = 1U << 11,
  kSort = 1U << 12,
  kSearch = 1U << 13,
};
using OptionSet = uint32_t;

// The part of the packets taken (PART in the usage).
constexpr OptionSet kPart = kConference | kSince | kUntil;

struct OptionName {
  std::string_view name;
  OptionBit bit;
  // What its value is, for "NAME needs VALUE"; empty for an option that
  // takes none.
  std::string_view value;
};

// Every option with its name.
std::span<const OptionName> option_names();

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
  std::string per_conference;
  std::optional<std::string> limit;
  std::string sort;
  bool search = false;  // export html: Pagefind must index the site

  // Filled by the checks from the words above.
  MessageFilter filter;  // since and until; the conferences need code page 437
  ExportForm form = ExportForm::kMbox;
  int64_t limit_count = kDefaultSearchLimit;
  SearchOrder order = SearchOrder::kRank;
  std::vector<MessageRange> ranges;
};

// The options that take effect as given: an option given an empty value
// (--since=) is as good as not given.
OptionSet given_options(const Options& o);

// A usage error: the reason, and where to read the usage.
Result usage_error(std::string text);

// Reads the words after the program's name into `o`; a usage error for an
// unknown option or one without its value.
Result parse_options(const std::vector<std::string>& args, Options& o);

}  // namespace pkt
