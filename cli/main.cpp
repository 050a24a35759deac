// mov2dpx: the command people run. The first argument may name a subcommand; everything else converts.
#include <csignal>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_names.h"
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
    {"sample", cli::RunSampleCommand},
};

// `mov2dpx verfiy MOVIE`: a slip, told before anything is read or written.
int unknownCommand(const std::string& word) {
  std::string_view names[std::size(kSubcommands)];
  for (std::size_t k = 0; k < std::size(kSubcommands); ++k) names[k] = kSubcommands[k].name;
  std::cerr << "mov2dpx: unknown command '" << word << "'";
  if (const auto closest = cli::ClosestName(word, names)) std::cerr << " (did you mean " << *closest << "?)";
  std::cerr << "\nTry 'mov2dpx --help' for more information.\n";
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone is told by the writes' EPIPE, not by a signal that ends the process
  // unannounced: every subcommand then stops as it would for any failed write and exits 141.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  Command run = nullptr;
  if (!args.empty()) {
    for (const Subcommand& s : kSubcommands) {
      if (args.front() == s.name) {
        run = s.run;
        args.erase(args.begin());
        break;
      }
    }
    if (!run && cli::LooksLikeACommand(args.front())) return unknownCommand(args.front());
  }
  if (!run) run = cli::RunConvertCommand;
  // The library's log goes to the system log unless a sink is set; the command's goes nowhere
  // unless a command (convert) shows it or --syslog asks for the system log.
  const ns::ScopedLogSink quiet([](std::string_view) {});
  const int status = run(args, std::cout, std::cerr);
  return cli::FinishStandardOutput(std::cout, std::cerr, status);
}
