#include "cli/convert_options.h"

namespace cli {

const char* const kConvertUsage =
    "Usage: mov2dpx [convert] [OPTIONS] [MOVIE|FOLDER|-]...\n"
    "       mov2dpx info MOVIE...\n"
    "       mov2dpx add-timecode MOVIE [--start HH:MM:SS:FF] (--flatten OUT | --save OUT | --in-place)\n"
    "\n"
    "Turns QuickTime movies into DPX image sequences, one file per video frame, with each frame's\n"
    "timecode, and prints the paths of the DPX files written, one per line. A folder stands for its\n"
    "entries. '-', or no MOVIE with standard input a pipe or a file, reads one path per line from\n"
    "standard input. No MOVIE otherwise (or --sample): makes a sample movie in a new folder and\n"
    "converts it.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR  write the DPX files into DIR instead of beside each movie\n"
    "  -s, --subfolders      put each movie's DPX files into a new folder NAME_\n"
    "  -0, --null            end each printed path with a NUL byte instead of a newline\n"
    "  -q, --quiet           draw no progress and show no messages\n"
    "  -v, --verbose         also show the log's per-frame and informational lines\n"
    "      --log FILE        append the log to FILE ('-': standard error)\n"
    "      --sample          convert a sample movie made for the purpose\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n"
    "\n"
    "Exit status: 0 every movie converted completely, 1 a movie failed or converted fewer frames\n"
    "than it has, 2 usage error, 130 canceled (Ctrl-C; a second Ctrl-C ends at once).\n";

ParsedConvertOptions ParseConvertOptions(const std::vector<std::string>& args) {
  ConvertOptions o;
  auto fail = [](std::string message) { return ParsedConvertOptions{std::nullopt, std::move(message)}; };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      o.inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // Options that take a value: "-o DIR", "-oDIR", "--output-dir DIR", "--output-dir=DIR".
    auto valueOf = [&](const std::string& longName, const char* shortName,
                       std::optional<std::string>* out) -> std::optional<std::string> {
      std::string value;
      if (a == longName || (shortName && a == shortName)) {
        if (i + 1 >= args.size()) return "option " + a + " needs a value";
        value = args[++i];
      } else if (a.rfind(longName + "=", 0) == 0) {
        value = a.substr(longName.size() + 1);
      } else if (shortName && a.size() > 2 && a.rfind(shortName, 0) == 0) {
        value = a.substr(2);
      } else {
        return std::nullopt;
      }
      if (value.empty()) return "option " + longName + " needs a value";
      *out = value;
      return std::string();
    };
    if (auto r = valueOf("--output-dir", "-o", &o.outputDir)) {
      if (!r->empty()) return fail(*r);
      continue;
    }
    if (auto r = valueOf("--log", nullptr, &o.logFile)) {
      if (!r->empty()) return fail(*r);
      continue;
    }
    if (a == "--subfolders") {
      o.subfolders = true;
    } else if (a == "--null") {
      o.nullSeparated = true;
    } else if (a == "--quiet") {
      o.quiet = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--sample") {
      o.sample = true;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a.size() >= 2 && a[1] != '-') {
      // Bundled short flags: "-sq0".
      for (std::size_t k = 1; k < a.size(); ++k) {
        switch (a[k]) {
          case 's': o.subfolders = true; break;
          case '0': o.nullSeparated = true; break;
          case 'q': o.quiet = true; break;
          case 'v': o.verbose = true; break;
          case 'h': o.help = true; break;
          default: return fail("unknown option -" + std::string(1, a[k]));
        }
      }
    } else {
      return fail("unknown option " + a);
    }
  }
  if (o.quiet && o.verbose) return fail("--quiet and --verbose exclude each other");
  if (o.sample && !o.inputs.empty()) return fail("--sample takes no MOVIE");
  return {std::move(o), {}};
}

}  // namespace cli
