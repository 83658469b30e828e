// pktconv's command line outside a conversion: what the arguments ask for,
// and the usage that --help shows and a missing base path is answered with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pkt {

enum class Request {
  kConvert,     // OLD NEW, and whatever follows them (ignored)
  kHelp,        // --help or -h alone
  kVersion,     // --version or -V alone
  kUsageError,  // no argument, or one that is no option: a base path missing
};

// Two arguments or more are always a conversion, whatever they look like:
// `pktconv -h NEW` converts the old packet named "-h". Only a lone argument
// can be an option.
Request request_of(const std::vector<std::string>& args);

// Plain ASCII, every line shorter than 80 columns, ending in a line feed.
std::string_view usage_text();

}  // namespace pkt
