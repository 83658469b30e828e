/*
 * Sorts the arguments into a request by count and spelling, and holds the usage text.
 */
#include "pktconv/usage.h"

namespace pkt {

Request request_of(const std::vector<std::string>& args) {
  // Any two or more arguments mean a conversion, even if they look like options.
  if (args.size() >= 2) return Request::kConvert;
  // No argument compares as empty, which matches no option and gives a usage error.
  const std::string_view arg = args.empty() ? std::string_view() : args[0];
  if (arg == "--help" || arg == "-h") return Request::kHelp;
  if (arg == "--version" || arg == "-V") return Request::kVersion;
  return Request::kUsageError;
}

std::string_view usage_text() {
  return "usage: pktconv OLD NEW\n"
         "       pktconv -h | --help | -V | --version\n"
         "\n"
         "Appends every message of the old packet OLD (OLD.PTO, OLD.DTO) to the\n"
         "new packet NEW (NEW.PLP, NEW.PLD), which is created when it is missing.\n"
         "OLD and NEW are base paths: the files' paths without their extensions.\n"
         "A name ends at its first dot (net.alpha is net): name packets without dots.\n"
         "\n"
         "The manual page tells the rest: man pktconv\n";
}

}  // namespace pkt
