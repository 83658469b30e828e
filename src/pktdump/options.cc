#include "pktdump/options.h"

namespace pkt {

namespace {

constexpr OptionName kOptionNames[] = {
    {"--old", kOld, ""},
    {"--new", kNew, ""},
    {"--json", kJson, ""},
    {"--raw", kRaw, ""},
    {"--monthly", kMonthly, ""},
    {"--first", kFirst, "a record number"},
    {"--conference", kConference, "a NAME"},
    {"--since", kSince, "a DATE"},
    {"--until", kUntil, "a DATE"},
    {"--per-conference", kPerConference, "a DIR"},
    {"--no-threads", kNoThreads, ""},
    {"--limit", kLimit, "a number"},
    {"--sort", kSort, "rank or date"},
    {"--search", kSearch, ""},
};

// The option ARG names: exactly its name, or NAME=VALUE for one that takes
// a value.
const OptionName* find_option(std::string_view arg) {
  for (const OptionName& option : kOptionNames) {
    if (arg == option.name) return &option;
    if (!option.value.empty() && arg.starts_with(option.name) && arg[option.name.size()] == '=') {
      return &option;
    }
  }
  return nullptr;
}

// Sets what OPTION says, with its value when it takes one.
Result set_option(const OptionName& option, std::string value, Options& o) {
  switch (option.bit) {
    case kOld:
    case kNew: {
      const auto choice = option.bit == kOld ? PairChoice::kOld : PairChoice::kNew;
      if (o.pair != PairChoice::kByFiles && o.pair != choice) {
        return usage_error("--old and --new exclude each other");
      }
      o.pair = choice;
      break;
    }
    case kJson:
      o.json = true;
      break;
    case kRaw:
      o.raw = true;
      break;
    case kMonthly:
      o.monthly = true;
      break;
    case kFirst:
      o.first = counting_number(value);
      if (o.first == 0) {
        return usage_error("--first needs a record number from 1, not '" + value + "'");
      }
      break;
    case kConference:
      o.conferences.push_back(std::move(value));
      break;
    case kSince:
      o.since = std::move(value);
      break;
    case kUntil:
      o.until = std::move(value);
      break;
    case kPerConference:
      o.per_conference = std::move(value);
      break;
    case kNoThreads:
      o.no_threads = true;
      break;
    case kLimit:
      o.limit = std::move(value);
      break;
    case kSort:
      o.sort = std::move(value);
      break;
    case kSearch:
      o.search = true;
      break;
  }
  return {};
}

}  // namespace

std::span<const OptionName> option_names() { return kOptionNames; }

OptionSet given_options(const Options& o) {
  OptionSet given = 0;
  if (o.pair == PairChoice::kOld) given |= kOld;
  if (o.pair == PairChoice::kNew) given |= kNew;
  if (o.json) given |= kJson;
  if (o.raw) given |= kRaw;
  if (o.monthly) given |= kMonthly;
  if (o.first) given |= kFirst;
  if (!o.conferences.empty()) given |= kConference;
  if (!o.since.empty()) given |= kSince;
  if (!o.until.empty()) given |= kUntil;
  if (!o.per_conference.empty()) given |= kPerConference;
  if (o.no_threads) given |= kNoThreads;
  if (o.limit) given |= kLimit;
  if (!o.sort.empty()) given |= kSort;
  if (o.search) given |= kSearch;
  return given;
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
    } else if (const OptionName* option = find_option(arg)) {
      // The value after "=", or the next word.
      std::string value;
      if (arg.size() > option->name.size()) {
        value = arg.substr(option->name.size() + 1);
      } else if (!option->value.empty()) {
        if (i + 1 == args.size()) {
          return usage_error(std::string(option->name) + " needs " + std::string(option->value));
        }
        value = args[++i];
      }
      if (Result r = set_option(*option, std::move(value), o); r.cannot_run()) return r;
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  return {};
}

}  // namespace pkt
