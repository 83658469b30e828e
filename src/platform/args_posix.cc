/*
 * Copies argv after the program's name into strings, with their bytes unchanged.
 */
#include "platform/args.h"

namespace pkt {

std::vector<std::string> command_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace pkt
