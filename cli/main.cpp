// mov2dpx: the command people run. The first argument may name a subcommand; everything else converts.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string first = args.empty() ? "" : args.front();
  if (first == "info" || first == "add-timecode" || first == "convert") {
    args.erase(args.begin());
    if (first == "info") return cli::RunInfoCommand(args, std::cout, std::cerr);
    if (first == "add-timecode") return cli::RunAddTimecodeCommand(args, std::cout, std::cerr);
  }
  return cli::RunConvertCommand(args, std::cout, std::cerr);
}
