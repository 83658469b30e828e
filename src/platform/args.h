// The command-line arguments, as UTF-8 text, without the program's name.
#pragma once

#include <string>
#include <vector>

namespace pkt {

// POSIX: argv as the shell split it. Windows: the wide command line split
// by the system's rules (CommandLineToArgvW, where double quotes may hold
// blanks) and carried to UTF-8, so that no name depends on the ANSI code
// page.
std::vector<std::string> command_arguments(int argc, char** argv);

}  // namespace pkt
