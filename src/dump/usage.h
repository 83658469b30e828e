// pktdump's usage texts: the whole of it for --help and help, one
// command's for help COMMAND.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

std::string usage_text();

bool is_command(std::string_view name);

// What `command` does and takes; empty for a name that is no command.
std::string command_help(std::string_view command);

}  // namespace pkt
