// mov2dpx to-movie FOLDER|FIRST.dpx -o OUT.mov [--rate R] [--timecode TC] [--codec auto|CODE]
// [--allow-gaps]: a DPX sequence back into a QuickTime movie, the image data rewrapped as they are.
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/count_progress.h"
#include "cli/output_folder.h"
#include "cli/stop_signals.h"
#include "rewrap/movie_rewrap.h"
#include "timecode/timecode.h"

namespace cli {
namespace {

// Goes to out when help is asked for and to err after a usage problem, so that a wrong call leaves
// out empty.
constexpr const char* kToMovieUsage =
    "usage: mov2dpx to-movie FOLDER|FIRST.dpx -o OUT.mov [--rate R] [--timecode HH:MM:SS:FF]\n"
    "                        [--codec auto|CODE] [--allow-gaps] [--audio FILE.wav]...\n"
    "Puts a numbered DPX sequence (NAME_0000.dpx, NAME_0001.dpx, ...) back into a QuickTime movie\n"
    "without decoding it: each file's image data become one video sample, byte for byte.\n"
    "  -o, --output OUT.mov  the movie to write (replaced once the new one is whole; its folder is\n"
    "                        made when missing)\n"
    "  --rate R              frames a second (24, 25, 29.97, 30000/1001); default: the header's\n"
    "  --timecode TC         the first frame's timecode (HH:MM:SS;FF for drop-frame); default: the\n"
    "                        first file's header timecode; the movie gets a timecode track\n"
    "  --codec CODE          the codec of the image data (R10k, r210, apcn, ...); default (auto):\n"
    "                        the codec the files' header records, else the one their form gives\n"
    "  --allow-gaps          a missing file holds the frame before it instead of stopping\n"
    "  --audio FILE.wav      a sound track of the WAV file's samples as they are, placed by its\n"
    "                        bext time reference against the first frame's timecode (repeatable)\n";

// What the command line asks for. The sound files stay apart from options because they are handed
// to the plan only after PlanRewrap has made it.
struct Request {
  std::string input;
  std::string output;
  rewrap::RewrapOptions options;
  std::vector<std::string> sound;
};

// Walks the arguments once and stops at the first problem, which it puts in *problem before
// returning nothing. An option given twice keeps its last value, but each --audio adds a file.
std::optional<Request> ParseRequest(const std::vector<std::string>& args, std::string* problem) {
  Request r;
  // A flag of its own, as an empty argument is also taken as the input and would look like none
  // given.
  bool haveInput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    // Steps i past the value so that the loop does not read it again as an option or a sequence.
    // The next argument is taken whatever it looks like: "-o --allow-gaps" names a movie
    // "--allow-gaps".
    auto takeValue = [&] {
      if (i + 1 >= args.size()) {
        *problem = arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (arg == "-o" || arg == "--output") {
      if (!takeValue()) return std::nullopt;
      r.output = value;
    } else if (arg == "--rate") {
      if (!takeValue()) return std::nullopt;
      r.options.rate = rewrap::ParseFrameRate(value);
      if (!r.options.rate) {
        *problem = "--rate wants frames a second (24, 25, 29.97, 30000/1001), not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (arg == "--timecode") {
      if (!takeValue()) return std::nullopt;
      r.options.timecode = timecode::ParseLabel(value);
      if (!r.options.timecode) {
        *problem = "--timecode wants HH:MM:SS:FF or HH:MM:SS;FF (drop-frame), not \"" + value + "\"";
        return std::nullopt;
      }
    } else if (arg == "--codec") {
      if (!takeValue()) return std::nullopt;
      if (value != "auto") {
        if (value.size() != 4) {
          *problem = "--codec wants auto or a four-character code (R10k, r210, apcn), not \"" + value + "\"";
          return std::nullopt;
        }
        std::uint32_t code = 0;
        // The first character ends up in the highest byte: r210 becomes 0x72323130. The cast keeps
        // a byte above 0x7F from being sign-extended over the characters already packed.
        for (char c : value) code = (code << 8) | static_cast<unsigned char>(c);
        r.options.codec = code;
      }
    } else if (arg == "--audio") {
      if (!takeValue()) return std::nullopt;
      r.sound.push_back(value);
    } else if (arg == "--allow-gaps") {
      r.options.allowGaps = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *problem = "unknown option " + arg;
      return std::nullopt;
    } else if (haveInput) {
      *problem = "one sequence at a time";
      return std::nullopt;
    } else {
      // A lone "-" comes here too, since the option test above wants something after the dash.
      r.input = arg;
      haveInput = true;
    }
  }
  if (!haveInput) {
    *problem = "no sequence given";
    return std::nullopt;
  }
  // True both without -o and for an empty value given to it.
  if (r.output.empty()) {
    *problem = "say where the movie goes: -o OUT.mov";
    return std::nullopt;
  }
  return r;
}

}  // namespace

// Parses, plans, makes the folder, then rewraps, each step returning its own status when it fails.
// Only a finished movie has its path printed on out, so a script can take that line as the result.
int RunToMovieCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Looked for before parsing, so help is shown even when other arguments are wrong, or when
  // --help stands where an option's value should be.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << kToMovieUsage;
      return kExitOk;
    }
  }
  std::string problem;
  const std::optional<Request> request = ParseRequest(args, &problem);
  if (!request) {
    err << "mov2dpx to-movie: " << problem << "\n" << kToMovieUsage;
    return kExitUsage;
  }
  rewrap::RewrapPlan plan;
  // Planning comes before the output folder is made, so a sequence refused here returns without a
  // new folder for its movie.
  if (!rewrap::PlanRewrap(request->input, request->options, &plan, &problem)) {
    err << "mov2dpx to-movie: " << problem << "\n";
    return kExitFailed;
  }
  // PlanRewrap has not been given these, so a problem with a WAV file can only come up later, in
  // RewrapSequence.
  plan.soundFiles = request->sound;
  for (const std::string& warning : plan.warnings) err << "mov2dpx to-movie: warning: " << warning << "\n";

  // The movie's folder is made when missing, as the conversion's output folder is.
  if (const auto slash = request->output.rfind('/'); slash != std::string::npos && slash > 0) {
    // For "out/a/b.mov" this is "out/a". A bare "b.mov" has no folder part, and "/b.mov" has only
    // the root, so neither comes here.
    if (const auto folderProblem = PrepareOutputFolder(request->output.substr(0, slash), true)) {
      err << "mov2dpx to-movie: " << folderProblem->text << "\n";
      return folderProblem->usage ? kExitUsage : kExitFailed;
    }
  }

  // A stop signal (Ctrl-C, SIGTERM, SIGHUP) ends the rewrap at the next frame; the movie being
  // written is removed.
  const StopSignals signals([] {});
  // On a terminal a long rewrap shows how far it is.
  winsize ws{};
  // Progress is drawn only when standard error is a terminal; 80 columns stand in when its width
  // cannot be asked for.
  CountProgress progress(err, ::isatty(STDERR_FILENO) == 1,
                         ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 80);
  progress.begin("to-movie", request->output);
  const rewrap::RewrapResult result =
      rewrap::RewrapSequence(plan, request->output, [&](std::uint64_t done, std::uint64_t total) {
        progress.update(static_cast<std::int64_t>(done), static_cast<std::int64_t>(total));
        // This poll is why the stop function given to signals is empty: received() stays 0 until a
        // stop signal comes, and the false returned from then on asks the rewrap to end.
        return StopSignals::received() == 0;
      });
  if (result.status == rewrap::RewrapStatus::ok) {
    // Shows the full count whatever the last call of the callback told.
    progress.update(static_cast<std::int64_t>(result.frames), static_cast<std::int64_t>(result.frames));
  }
  // Ended before anything else is printed, as the progress and the messages share err.
  progress.end();
  // A stop is no error and prints no message: Ctrl-C is signal 2 and gives 130, SIGTERM is 15 and
  // gives 143. A signal that comes too late to stop the rewrap leaves the result ok and the status
  // kExitOk.
  if (result.status == rewrap::RewrapStatus::stopped) return StopSignals::exitStatus();
  if (result.status != rewrap::RewrapStatus::ok) {
    err << "mov2dpx to-movie: " << result.problem << "\n";
    return kExitFailed;
  }
  out << request->output << "\n";
  return kExitOk;
}

}  // namespace cli
