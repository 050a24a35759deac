// mov2dpx verify: whether the DPX sequences a conversion wrote still hold the movies' frames. Given
// the conversion's own operands and options (movies and folders of movies, -r, -s, -o and the
// naming options), it checks every movie's sequence where that conversion put it; the older form
// MOVIE FOLDER checks one movie's files in FOLDER. One line per fault, a summary line per movie and
// a total, exit status 0 when every frame of every movie holds.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "action/work_list.h"
#include "cli/commands.h"
#include "cli/count_progress.h"
#include "cli/decoders.h"
#include "cli/default_workers.h"
#include "cli/plan_option_values.h"
#include "cli/run_report.h"
#include "platform/foundation/counted.h"
#include "platform/foundation/path.h"
#include "translator/sequence_verify.h"

namespace cli {
namespace {

// Printed on out for --help, and on err below the problem when the arguments are wrong.
constexpr const char* kVerifyUsage =
    "usage: mov2dpx verify [OPTIONS] MOVIE|FOLDER...\n"
    "       mov2dpx verify [OPTIONS] MOVIE FOLDER\n"
    "Reads each movie again and checks that its DPX sequence, where the conversion with the same\n"
    "operands and options put it (-o DIR, -s; default: beside the movie), still holds its frames as\n"
    "mov2dpx wrote them: every file there, its image data the movie's sample byte for byte, its\n"
    "header the one written for the frame (all but its creation time), no file numbered past the\n"
    "movie's frames, and each file's sum the one its checksum manifest gives. A FOLDER among the\n"
    "operands stands for its movies. MOVIE FOLDER (a movie, then a folder, without -o): the movie's\n"
    "files in FOLDER. Prints one line per fault, a summary per movie and a total; writes nothing.\n"
    "Give the options the conversion was given:\n"
    "  -o, --output DIR      the files are in DIR (the conversion's -o), not beside each movie\n"
    "  -s, --subfolders      the files are in DIR/NAME_\n"
    "  -r, --recursive       also the movies in the subfolders of a FOLDER\n"
    "      --digits N        frame numbers padded to N digits (default 5)\n"
    "      --start-number N  the first frame's number (default 0), or 'timecode'\n"
    "      --frames A-B      check frames A to B only (counted from 0); A-, -B, A+N and timecode\n"
    "                        labels as the conversion takes them\n"
    "      --name TEMPLATE   the files are named by TEMPLATE under FOLDER (as the conversion's)\n"
    "      --reel NAME       the reel the conversion was given\n"
    "      --set FIELD=TEXT  a header field the conversion was given (repeatable)\n"
    "      --shown-frames    the frames the edit list shows, in presentation order\n"
    "      --plain-header    the files have the plain template header\n"
    "      --decode          the frames were decoded (found by their headers when not given)\n"
    "      --decode-depth N  decoded at N bits per component: 10, 12 or 16\n"
    "      --audio MODE      also check the WAV files of --audio wav or mono against the sound\n"
    "      --checksum FILE   hold the files against this manifest (default: NAME.md5, NAME.sha256\n"
    "                        or NAME.xxh128 beside the files, when there is one); one movie only\n"
    "  -j, --jobs N          read and compare N files at a time (default: the processors this\n"
    "                        process may use, at most 8, or all of them with a manifest); faults\n"
    "                        are still told in frame order\n"
    "      --report FILE     write a report of the check to FILE.json (see docs/report.md) or\n"
    "                        FILE.html (one page with thumbnails)\n"
    "  -q, --quiet           print only the faults, no summary\n"
    "Sequences written with --decode hold decoded pictures, not the movie's samples: their files are\n"
    "checked by their headers (codec, size, timecode), their sizes and the manifest's sums, so they\n"
    "need the manifest (--checksum at the conversion).\n"
    "Exit status: 0 every frame holds, 1 a fault was found or a movie cannot be read, 2 usage error\n"
    "(also decoded frames without a manifest).\n";

// The command line as parsed. RunVerifyCommand keeps it const and works on a copy of options, to
// which it adds the sound decoders and the progress function.
struct Request {
  // As the conversion's: every processor when the files are hashed too (a manifest is found or
  // given), at most 8 when only read and compared.
  Request() {
    // Both defaults are set before any argument is read, so that -j can replace them.
    options.workers = DefaultWorkers();
    options.hashingWorkers = DefaultWorkers(true);
  }
  std::vector<std::string> operands;
  std::optional<std::string> outputDir;
  bool recursive = false;
  translator::VerifyOptions options;
  bool decode = false;
  std::vector<std::string> reports;
  bool quiet = false;
  bool help = false;
};

// Follows symbolic links, so a link to a folder counts as one. A path that cannot be looked up is
// simply no folder; no error is told here.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the arguments in one pass, then settles what depends on several of them: the decoded
// layout, help, and the MOVIE FOLDER form. Returns nothing and sets *problem at the first fault it
// meets.
std::optional<Request> ParseRequest(const std::vector<std::string>& args, std::string* problem) {
  Request r;
  // Set by "--": whatever follows is an operand, even when it starts with a dash.
  bool optionsEnded = false;
  // The depth used when --decode is given without --decode-depth.
  int depth = 10;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A copy, since an option written with "=" is cut down to its name below.
    std::string arg = args[i];
    // An empty argument and a lone "-" count as operands, not as options.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      r.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<std::string> inlineValue;
    // Only long options are split, and at the first "=" only: "--set=FIELD=TEXT" becomes "--set"
    // with the value "FIELD=TEXT". A short form such as "-o=DIR" stays whole and ends as an
    // unknown option.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // The text after "=" wins; otherwise the next argument is taken and i moves past it, so that
    // the loop does not see it again. The value may itself start with a dash.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) return inlineValue;
      if (i + 1 >= args.size()) {
        *problem = "option " + arg + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // Stays empty while the argument is fine. The branches below put their complaint here, and the
    // one test at the end of the loop body turns it into a failed parse.
    std::string bad;
    if (arg == "-s" || arg == "--subfolders") {
      r.options.subFolders = true;
    } else if (arg == "-r" || arg == "--recursive") {
      r.recursive = true;
    } else if (arg == "--shown-frames") {
      r.options.plan.shownFrames = true;
    } else if (arg == "--plain-header") {
      r.options.plainHeader = true;
    } else if (arg == "--decode") {
      r.decode = true;
    } else if (arg == "-q" || arg == "--quiet") {
      r.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      // Parsing goes on after this, so a wrong option elsewhere on the line is still told instead
      // of the help.
      r.help = true;
    } else if (arg == "--digits" || arg == "--start-number" || arg == "--frames" || arg == "--name" ||
               arg == "--reel" || arg == "--set" || arg == "--checksum" ||
               arg == "-j" || arg == "--jobs" || arg == "--report" || arg == "-o" || arg == "--output" ||
               arg == "--output-dir" || arg == "--decode-depth" || arg == "--audio") {
      // All options with a value share this branch, so that a missing or empty one ("--name=" as
      // well as --name \"\") is refused in one place. Each test below then picks out the option it
      // belongs to.
      const std::optional<std::string> v = value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *problem = "option " + arg + " needs a value";
        return std::nullopt;
      }
      if (arg == "--digits") bad = ApplyDigits(*v, &r.options.plan);
      if (arg == "--start-number") bad = ApplyStartNumber(*v, &r.options.plan);
      if (arg == "--frames") bad = ApplyFrames(*v, &r.options.plan);
      if (arg == "--name") bad = ApplyName(*v, &r.options.plan);
      if (arg == "--reel") bad = ApplyReel(*v, &r.options.plan);
      // The only one of these helpers that also fills the header text, which is kept outside the
      // plan.
      if (arg == "--set") bad = ApplySet(*v, &r.options.plan, &r.options.headerText);
      if (arg == "--checksum") r.options.checksumFile = *v;
      if (arg == "-o" || arg == "--output" || arg == "--output-dir") r.outputDir = *v;
      if (arg == "--audio") {
        if (*v == "wav") r.options.audio = AudioOutput::wav;
        else if (*v == "mono") r.options.audio = AudioOutput::mono;
        else if (*v == "none") r.options.audio = AudioOutput::none;
        else bad = "--audio takes wav, mono or none, not '" + *v + "'";
      }
      if (arg == "--report") {
        // Added before it is checked, which does no harm: a bad path makes the whole parse fail.
        r.reports.push_back(*v);
        if (const auto reportProblem = ReportPathProblem(*v)) bad = *reportProblem;
      }
      if (arg == "--decode-depth") {
        // Giving a depth implies --decode, so the two need not be given together.
        r.decode = true;
        if (*v == "10" || *v == "12" || *v == "16") {
          // Just three texts get here, so the conversion to a number cannot fail.
          depth = std::stoi(*v);
        } else {
          bad = "--decode-depth takes 10, 12 or 16, not '" + *v + "'";
        }
      }
      if (arg == "-j" || arg == "--jobs") {
        std::int64_t n = 0;
        if (ParseInteger(*v, 1, kMaxWorkers, &n)) {
          r.options.workers = static_cast<int>(n);
          // A number the user gave takes the place of both defaults, so the separate one for
          // hashing is cleared.
          r.options.hashingWorkers = 0;
        } else {
          bad = "--jobs wants a number of readers from 1 to " + std::to_string(kMaxWorkers) + ", not '" + *v + "'";
        }
      }
    } else {
      bad = "unknown option " + arg;
    }
    // Stops at the first argument with a problem; later ones are not looked at.
    if (!bad.empty()) {
      *problem = bad;
      return std::nullopt;
    }
  }
  // Done after the loop so that the order of the options does not matter: "--decode-depth 12
  // --decode" and the reverse both give 12 bits. Without either option, decoded is left as it was.
  if (r.decode) r.options.decoded = codec::LayoutOf(depth, false);
  // Ahead of the operand check, so that --help needs no movie.
  if (r.help) return r;
  if (r.operands.empty()) {
    *problem = "verify needs a MOVIE (or a FOLDER of movies)";
    return std::nullopt;
  }
  // The older form, MOVIE FOLDER: the second operand names where the files are.
  if (!r.outputDir && !r.recursive && r.operands.size() == 2 && !IsFolder(r.operands[0]) && IsFolder(r.operands[1])) {
    // From here on the older form is the same as -o: "clip.mov dpx" becomes "-o dpx clip.mov". Two
    // folders, or any call with -r or -o, keep both operands as places to find movies. A first
    // operand that does not exist is no folder either, so it still takes this form and the missing
    // movie is told later.
    r.outputDir = r.operands[1];
    r.operands.pop_back();
  }
  return r;
}

// Builds the line for one movie, such as "clip.mov: 24 frames checked in out, all hold (no
// checksum manifest)". With faults, the number of frames that hold comes next, then a count for
// each kind of fault that occurred.
std::string Summary(const std::string& movie, const translator::VerifyResult& result) {
  std::string text = movie + ": " + ns::Counted(result.framesChecked, "frame", "frames");
  // Left out when no WAV file was checked, so a run without --audio does not speak of sound.
  if (result.soundFilesChecked > 0) text += " and " + ns::Counted(result.soundFilesChecked, "WAV file", "WAV files");
  text += " checked in " + result.folder;
  if (result.ok()) {
    text += ", all hold";
  } else {
    text += ": " + std::to_string(result.framesHeld) + (result.framesHeld == 1 ? " holds" : " hold");
    // k is both the index into faults and the value cast to FaultKind, so the kinds must run from
    // 0 to kFaultKinds - 1 without a gap. A kind added to the enum needs the constant to grow with
    // it, or its faults go missing from this line.
    for (std::size_t k = 0; k < translator::kFaultKinds; ++k) {
      if (result.faults[k] == 0) continue;
      text += ", " + std::to_string(result.faults[k]) + " " +
              std::string(translator::FaultKindName(static_cast<translator::FaultKind>(k)));
    }
  }
  text += result.checksumFile ? " (checksums: " + *result.checksumFile + ")" : " (no checksum manifest)";
  // Tells the reader that "all hold" means less here, as the pictures were not compared with the
  // movie's samples.
  if (result.decodedFrames) text += "; decoded pictures: their image data checked by the manifest only";
  return text;
}

}  // namespace

// Gathers the movies from the operands, checks them one after another and keeps the worst news in
// status: a fault, or a folder that gave no movies, does not stop the rest from being checked.
// Faults and summaries go to out; problems and progress go to err.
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
  // The movies, as the conversion found them: a folder stands for the movies in it.
  std::vector<std::string> movies;
  // Operands that gave no movies, each with its reason, told once the whole list is known.
  std::vector<action::UnlistedFolder> unlisted;
  // Remembered only for the hint about -r in the message for an empty list.
  bool anyFolder = false;
  for (const std::string& operand : request->operands) {
    anyFolder = anyFolder || IsFolder(operand);
    // All operands add to the same two lists, so the loop further down need not know which operand
    // a movie came from.
    action::AppendWork(operand, {.moviesOnly = true, .recursive = request->recursive}, &movies, &unlisted);
  }
  // Counts the movies found, not the operands, which is why it has to wait for the listing: one
  // folder holding two movies is refused, while a folder holding one is accepted.
  if (request->options.checksumFile && movies.size() > 1) {
    err << "mov2dpx verify: --checksum names one manifest: give it with one movie\n" << kVerifyUsage;
    return kExitUsage;
  }

  // Empty unless --report was given; each use below tests it first.
  std::optional<RunReport> runReport;
  if (!request->reports.empty()) {
    runReport.emplace("verify", args, request->reports);
    runReport->setGivenReel(request->options.plan.reel);
  }
  int status = kExitOk;
  for (const action::UnlistedFolder& u : unlisted) {
    // The folder could be read but held no movie; the message after this block is for one that
    // could not be read at all.
    if (u.listed) {
      err << "mov2dpx verify: no movies in " << u.path << " (" << u.reason << ")\n";
      if (runReport) runReport->noteFailure(u.path + ": no movies in it (" + u.reason + ")");
      status = kExitFailed;
      continue;
    }
    err << "mov2dpx verify: could not list folder " << u.path << ": " << u.reason << "\n";
    if (runReport) runReport->noteFailure(u.path + ": the folder could not be listed: " + u.reason);
    // The run goes on with the movies that were found, but can no longer end with kExitOk.
    status = kExitFailed;
  }
  // Only when nothing has been said yet. If folders were told above, the run goes on with an empty
  // list instead: the loop does nothing, a report is still written, and status is already
  // kExitFailed.
  if (movies.empty() && unlisted.empty()) {
    // The hint about -r is given only where it could help: a folder was among the operands and -r
    // was not used.
    err << "mov2dpx verify: no movies in " << request->operands.front()
        << (request->recursive || !anyFolder ? "" : " (-r takes its subfolders)") << "\n";
    return kExitFailed;
  }

  // On a terminal a long check shows how far it is, for the movie and for the batch.
  winsize ws{};
  // --quiet turns the progress off too, even on a terminal.
  const bool terminal = !request->quiet && ::isatty(STDERR_FILENO) == 1;
  CountProgress progress(err, terminal, ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 80);
  if (terminal && movies.size() > 1) {
    std::int64_t batch = 0;
    // This reads every movie once before the first check, so it is done only when there is a batch
    // display to feed: a terminal and more than one movie.
    for (const std::string& movie : movies) batch += ReadSourceFacts(movie).frames;
    progress.setBatchTotal(batch);
  }
  // The callback set on this copy refers to progress by reference, so progress has to outlive
  // every call that is given options.
  translator::VerifyOptions options = request->options;
  options.soundDecoders = SoundDecoders;  // loaded only for a movie whose sound is compressed
  options.progress = [&](std::int32_t done, std::int32_t total) { progress.update(done, total); };

  std::int64_t frames = 0, faults = 0, moviesWithFaults = 0;
  bool usage = false;
  std::size_t index = 0;
  for (const std::string& movie : movies) {
    // Raised first, so that the display counts from 1: "verify 2 of 5:".
    ++index;
    progress.begin(
        movies.size() > 1 ? "verify " + std::to_string(index) + " of " + std::to_string(movies.size()) + ":" : "verify",
        movie);
    // Without -o each movie has its own folder, the one it lies in; with it, all movies share the
    // one given.
    const std::string folder =
        request->outputDir.value_or(ns::StringByDeletingLastPathComponent(movie));
    // The faults kept for the report, at most kMaxFaultsListed of them, so that a badly damaged
    // sequence does not fill memory. told counts every one, which lets the report know how many
    // there were beyond those listed.
    std::vector<translator::Fault> listed;
    std::int64_t told = 0;
    const auto start = std::chrono::steady_clock::now();
    const translator::VerifyResult result =
        translator::VerifySequence(movie, folder, options, [&](const translator::Fault& f) {
          // The progress line is wiped before a fault is printed, as on a terminal both would land
          // on the same line.
          progress.clear();
          out << translator::FaultKindName(f.kind) << ": " << f.path;
          // A negative position means the fault has no frame to name, so none is printed.
          if (f.position >= 0) out << " (frame " << f.position << ")";
          if (!f.detail.empty()) out << ": " << f.detail;
          out << "\n";
          ++told;
          if (runReport && listed.size() < report::kMaxFaultsListed) listed.push_back(f);
        });
    // Ended before the summary or the problem is printed, for the same reason.
    progress.end();
    frames += result.framesChecked;
    faults += result.faultCount();
    if (!result.ok()) {
      ++moviesWithFaults;
      // Never set back to kExitOk by a later movie that holds.
      status = kExitFailed;
    }
    if (!result.checked) {
      // Printed even with --quiet, which takes away only the summaries. A movie that was not
      // checked gets this line in place of a summary.
      err << "mov2dpx verify: " << result.problem << "\n";
      // Kept across movies, but it changes the exit status only when there was a single movie.
      usage = usage || result.needsManifest;
    } else if (!request->quiet) {
      out << Summary(movie, result) << "\n";
    }
    // Flushed after each movie so that someone reading through a pipe sees its lines before the
    // next, perhaps long, check.
    out.flush();
    if (runReport) {
      // A steady clock, so that a change of the system time during the check cannot bend the
      // duration.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      runReport->addVerify(movie, result, listed, told, seconds, result.problem);
    }
  }
  // With one movie the summary already says it all, so the total is printed only for several.
  if (movies.size() > 1 && !request->quiet) {
    out << "verify: " << ns::Counted(static_cast<std::int64_t>(movies.size()), "movie", "movies") << ", "
        << ns::Counted(frames, "frame", "frames") << " checked, "
        << (moviesWithFaults == 0 ? std::string("all hold")
                                  : ns::Counted(moviesWithFaults, "movie", "movies") + " with faults (" +
                                        ns::Counted(faults, "fault", "faults") + ")")
        << "\n";
  }
  // Written after the last movie, whether or not faults were found. A report that cannot be
  // written makes even a run without faults fail.
  if (runReport && !runReport->write(err)) status = kExitFailed;
  // Decoded frames without a manifest: the command was not given what it needs.
  if (usage && movies.size() == 1) return kExitUsage;
  // A batch in which some movies lacked a manifest ends with this status, not as a usage error,
  // since the other movies may well have been checked.
  return status;
}

}  // namespace cli
