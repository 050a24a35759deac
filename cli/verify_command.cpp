// mov2dpx verify MOVIE [FOLDER] [OPTIONS]: whether FOLDER still holds the movie's frames as the
// conversion wrote them. One line per fault, a summary, exit status 0 when every frame holds.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/default_workers.h"
#include "cli/plan_option_values.h"
#include "cli/run_report.h"
#include "platform/foundation/path.h"
#include "translator/sequence_verify.h"

namespace cli {
namespace {

constexpr const char* kVerifyUsage =
    "usage: mov2dpx verify MOVIE [FOLDER] [OPTIONS]\n"
    "Reads MOVIE again and checks that FOLDER (the conversion's output folder, -o; default: the\n"
    "movie's folder) still holds its frames as mov2dpx wrote them: every file there, its image data\n"
    "the movie's sample byte for byte, its header the one written for the frame (all but its\n"
    "creation time), no file numbered past the movie's frames, and each file's sum the one its\n"
    "checksum manifest gives. Prints one line per fault and a summary; writes nothing.\n"
    "Give the naming options the conversion was given:\n"
    "  -s, --subfolders      the files are in FOLDER/NAME_\n"
    "      --digits N        frame numbers padded to N digits (default 5)\n"
    "      --start-number N  the first frame's number (default 0), or 'timecode'\n"
    "      --frames A-B      check frames A to B only (counted from 0)\n"
    "      --shown-frames    the frames the edit list shows, in presentation order\n"
    "      --plain-header    the files have the plain template header\n"
    "      --checksum FILE   hold the files against this manifest (default: NAME.md5, NAME.sha256\n"
    "                        or NAME.xxh128 beside the files, when there is one)\n"
    "  -j, --jobs N          read and compare N files at a time (default: the processors this\n"
    "                        process may use, at most 8); faults are still told in frame order\n"
    "      --report FILE     write a report of the check to FILE.json (see docs/report.md)\n"
    "  -q, --quiet           print only the faults, no summary\n"
    "Exit status: 0 every frame holds, 1 a fault was found or the movie cannot be read, 2 usage error.\n"
    "Sequences written with --decode hold decoded pictures, not the movie's samples: they cannot be\n"
    "verified this way.\n";

struct Request {
  Request() { options.workers = DefaultWorkers(); }
  std::string movie;
  std::optional<std::string> folder;
  translator::VerifyOptions options;
  std::vector<std::string> reports;
  bool quiet = false;
  bool help = false;
};

std::optional<Request> ParseRequest(const std::vector<std::string>& args, std::string* problem) {
  Request r;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) {
        *problem = "option " + arg + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    std::string bad;
    if (arg == "-s" || arg == "--subfolders") {
      r.options.subFolders = true;
    } else if (arg == "--shown-frames") {
      r.options.plan.shownFrames = true;
    } else if (arg == "--plain-header") {
      r.options.plainHeader = true;
    } else if (arg == "-q" || arg == "--quiet") {
      r.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      r.help = true;
    } else if (arg == "--digits" || arg == "--start-number" || arg == "--frames" || arg == "--checksum" ||
               arg == "-j" || arg == "--jobs" || arg == "--report") {
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *problem = "option " + arg + " needs a value";
        return std::nullopt;
      }
      if (arg == "--digits") bad = ApplyDigits(*v, &r.options.plan);
      if (arg == "--start-number") bad = ApplyStartNumber(*v, &r.options.plan);
      if (arg == "--frames") bad = ApplyFrames(*v, &r.options.plan);
      if (arg == "--checksum") r.options.checksumFile = *v;
      if (arg == "--report") {
        r.reports.push_back(*v);
        if (const auto reportProblem = ReportPathProblem(*v)) bad = *reportProblem;
      }
      if (arg == "-j" || arg == "--jobs") {
        std::int64_t n = 0;
        if (ParseInteger(*v, 1, kMaxWorkers, &n)) {
          r.options.workers = static_cast<int>(n);
        } else {
          bad = "--jobs wants a number of readers from 1 to " + std::to_string(kMaxWorkers) + ", not '" + *v + "'";
        }
      }
    } else {
      bad = "unknown option " + arg;
    }
    if (!bad.empty()) {
      *problem = bad;
      return std::nullopt;
    }
  }
  if (r.help) return r;
  if (positional.empty() || positional.size() > 2) {
    *problem = positional.empty() ? "verify needs a MOVIE" : "verify takes one MOVIE and one FOLDER";
    return std::nullopt;
  }
  r.movie = positional[0];
  if (positional.size() == 2) r.folder = positional[1];
  return r;
}

std::string Summary(const std::string& movie, const translator::VerifyResult& result) {
  std::string text = movie + ": " + std::to_string(result.framesChecked) + " frames checked in " + result.folder;
  if (result.ok()) {
    text += ", all hold";
  } else {
    text += ": " + std::to_string(result.framesHeld) + " hold";
    for (std::size_t k = 0; k < translator::kFaultKinds; ++k) {
      if (result.faults[k] == 0) continue;
      text += ", " + std::to_string(result.faults[k]) + " " +
              std::string(translator::FaultKindName(static_cast<translator::FaultKind>(k)));
    }
  }
  text += result.checksumFile ? " (checksums: " + *result.checksumFile + ")" : " (no checksum manifest)";
  return text;
}

}  // namespace

int RunVerifyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string problem;
  const std::optional<Request> request = ParseRequest(args, &problem);
  if (!request) {
    err << "mov2dpx verify: " << problem << "\n" << kVerifyUsage;
    return kExitUsage;
  }
  if (request->help) {
    out << kVerifyUsage;
    return kExitOk;
  }
  const std::string folder = request->folder.value_or(ns::StringByDeletingLastPathComponent(request->movie));
  std::optional<RunReport> runReport;
  if (!request->reports.empty()) runReport.emplace("verify", args);
  std::vector<translator::Fault> listed;
  std::int64_t told = 0;
  const auto start = std::chrono::steady_clock::now();
  const translator::VerifyResult result =
      translator::VerifySequence(request->movie, folder, request->options, [&](const translator::Fault& f) {
        out << translator::FaultKindName(f.kind) << ": " << f.path;
        if (f.position >= 0) out << " (frame " << f.position << ")";
        if (!f.detail.empty()) out << ": " << f.detail;
        out << "\n";
        ++told;
        if (runReport && listed.size() < report::kMaxFaultsListed) listed.push_back(f);
      });
  int status = result.ok() ? kExitOk : kExitFailed;
  if (!result.checked) {
    err << "mov2dpx verify: " << result.problem << "\n";
  } else if (!request->quiet) {
    out << Summary(request->movie, result) << "\n";
  }
  out.flush();
  if (runReport) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runReport->addVerify(request->movie, result, listed, told, seconds, result.problem);
    if (!runReport->write(request->reports, err)) status = kExitFailed;
  }
  return status;
}

}  // namespace cli
