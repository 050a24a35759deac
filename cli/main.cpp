// mov2dpx: the command people run. The first argument may name a subcommand; everything else converts.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/standard_output.h"
#include "platform/foundation/system_log.h"

namespace {

using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

struct Subcommand {
  const char* name;
  Command run;
};

constexpr Subcommand kSubcommands[] = {
    {"convert", cli::RunConvertCommand},
    {"info", cli::RunInfoCommand},
    {"add-timecode", cli::RunAddTimecodeCommand},
    {"to-movie", cli::RunToMovieCommand},
    {"verify", cli::RunVerifyCommand},
};

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone is told by the writes' EPIPE, not by a signal that ends the process
  // unannounced: every subcommand then stops as it would for any failed write and exits 141.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  Command run = cli::RunConvertCommand;
  if (!args.empty()) {
    for (const Subcommand& s : kSubcommands) {
      if (args.front() == s.name) {
        run = s.run;
        args.erase(args.begin());
        break;
      }
    }
  }
  // The library's log goes to the system log unless a sink is set; the command's goes nowhere
  // unless a command (convert) shows it or --syslog asks for the system log.
  const ns::ScopedLogSink quiet([](std::string_view) {});
  const int status = run(args, std::cout, std::cerr);
  return cli::FinishStandardOutput(std::cout, std::cerr, status);
}
