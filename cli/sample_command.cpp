// mov2dpx sample [-o DIR] [options]: the sample movie, made only when asked for, converted as any
// movie is (the conversion's options apply).
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace cli {
namespace {

constexpr const char* kSampleUsage =
    "usage: mov2dpx sample [-o DIR] [OPTIONS]\n"
    "Makes a sample movie, sample.mov (48 frames of a 10-bit RGB test pattern, 640x360 at 24 fps,\n"
    "with the timecode 01:00:00:00), in DIR (made when missing) or else in a new folder\n"
    "$TMPDIR/mov2dpx-sample-XXXXXX (/tmp without TMPDIR), and converts it there, printing the path\n"
    "of each DPX file. Every option of the conversion applies (mov2dpx --help).\n";

}  // namespace

int RunSampleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      out << kSampleUsage;
      return kExitOk;
    }
  }
  std::vector<std::string> convertArgs = {"--sample"};
  convertArgs.insert(convertArgs.end(), args.begin(), args.end());
  return RunConvertCommand(convertArgs, out, err);
}

}  // namespace cli
