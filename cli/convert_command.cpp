// mov2dpx [convert]: plays the workflow host for QTToDPXAction. It hands the action the paths of its
// arguments and standard input as they arrive, sets its parameters, runs it, prints each DPX path as
// soon as its file is whole, and tells by the exit status whether every movie converted completely.
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action/QTToDPXAction.h"
#include "cli/commands.h"
#include "cli/convert_input.h"
#include "cli/convert_options.h"
#include "cli/decoders.h"
#include "cli/default_workers.h"
#include "cli/log_messages.h"
#include "cli/output_folder.h"
#include "cli/path_printer.h"
#include "cli/progress_view.h"
#include "cli/run_report.h"
#include "cli/sample_movie.h"
#include "cli/standard_input_paths.h"
#include "cli/stop_signals.h"
#include "dpx/movie_header.h"
#include "platform/foundation/file_check.h"
#include "platform/foundation/system_log.h"

namespace cli {
namespace {

// No path and a standard input that is a pipe or a file: the previous step of a pipeline hands
// its paths that way. A terminal, /dev/null or a socket (cron, ssh, a scheduler) is no such step.
bool stdinCarriesPaths() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

int terminalColumns() {
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// A fresh folder for the sample movie and its DPX files.
std::optional<std::string> makeSampleFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mov2dpx-sample-XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return pattern;
}

int usageError(std::ostream& err, const std::string& message) {
  err << "mov2dpx: " << message << "\nTry 'mov2dpx --help' for more information.\n";
  return kExitUsage;
}

// What the run's end tells the caller: a signal, a closed output, a cancel, or whether every movie
// converted completely.
int exitStatusOf(QTToDPXAction& action, const ConvertInput& input, const PathPrinter& printer, std::ostream& err) {
  if (StopSignals::received() != 0) return StopSignals::exitStatus();
  if (printer.failed()) {
    // A reader that went away is the ordinary end of `mov2dpx ... | head`: no message, the status
    // a shell gives a process that a closed pipe ended.
    if (printer.failureErrno() == EPIPE) return kExitClosedPipe;
    err << "mov2dpx: standard output: " << ns::SystemErrorText(printer.failureErrno()) << "\n";
    return kExitFailed;
  }
  if (action.isCanceled()) return kExitCanceled;
  if (input.refusedAny() || !action.unlistedFolders().empty()) return kExitFailed;
  if (action.incompleteMovies() > 0) return kExitFailed;
  return kExitOk;
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedConvertOptions parsed = ParseConvertOptions(args);
  if (!parsed.options) return usageError(err, parsed.error);
  const ConvertOptions& o = *parsed.options;
  if (o.help) {
    out << kConvertUsage;
    return kExitOk;
  }
  if (o.version) {
    out << dpx::CreatorName() << "\n";
    return kExitOk;
  }
  // Nothing is made, read or written for a run without a movie: an empty list in a script
  // ($movie unset under cron) must not deliver something else.
  const bool useStdinOnly = o.inputs.empty() && !o.sample && stdinCarriesPaths();
  if (o.inputs.empty() && !o.sample && !useStdinOnly) {
    return usageError(err, "no movie given (mov2dpx sample converts a sample movie)");
  }
  if (o.outputDir) {
    if (const auto problem = PrepareOutputFolder(*o.outputDir, !o.dryRun)) {
      if (problem->usage) return usageError(err, problem->text);
      err << "mov2dpx: " << problem->text << "\n";
      return kExitFailed;
    }
  }

  for (const std::string& path : o.reports) {
    if (const auto problem = ReportPathProblem(path)) return usageError(err, *problem);
  }
  // The run's record, kept only when a report is asked for.
  std::optional<RunReport> runReport;
  report::RunRecorder recorder;
  if (!o.reports.empty()) {
    runReport.emplace("convert", args, o.reports);
    runReport->setGivenReel(o.plan.reel);
  }

  std::ofstream logFile;
  if (o.logFile && *o.logFile != "-") {
    logFile.open(*o.logFile, std::ios::app);
    if (!logFile) return usageError(err, "cannot open log file '" + *o.logFile + "'");
  }

  // Only --decode loads the decoders (and FFmpeg's libraries with them).
  const codec::DecoderFactory* decoders = nullptr;
  if (o.decode) {
    std::string why;
    decoders = Decoders(&why);
#ifndef MOV2DPX_WITH_DECODERS
    if (!decoders) return usageError(err, "--decode: " + why);
#endif
    if (!decoders) {
      err << "mov2dpx: --decode: " << why << "\n";
      return kExitFailed;
    }
  }

  QTToDPXAction action;
  {
    auto view = std::make_unique<am::NSView>();
    view->addTextField(QTToDPXAction::kFileNameTag);
    view->addTextField(QTToDPXAction::kFileCountTag);
    action.setView(std::move(view));
  }
  am::ParameterDictionary& params = *action.parameters();
  params.setValue(am::Value(o.subfolders), QTToDPXAction::kNewFoldersKey);
  if (o.outputDir) params.setValue(am::Value(*o.outputDir), QTToDPXAction::kTargetDirectoryKey);
  // A folder stands for its movies, so that running the same command twice works.
  params.setValue(am::Value(true), QTToDPXAction::kFolderMoviesOnlyKey);
  params.setValue(am::Value(o.recursive), QTToDPXAction::kRecursiveKey);
  const DecodeSettings decode{
      .decoders = decoders,
      .layout = codec::LayoutOf(o.decodeDepth, false),
      .keepAlpha = !o.noAlpha,
      .threads = 0,
      .matrix = o.colourMatrix,
      .range = o.colourRange};
  action.setTranslationOptions(TranslationOptions{.plan = o.plan,
                                                  .dryRun = o.dryRun,
                                                  .decode = decode,
                                                  .plainHeader = o.plainHeader,
                                                  .headerText = o.headerText,
                                                  .strict = o.strict,
                                                  .workers = o.workers > 0 ? o.workers : DefaultWorkers(o.checksum.has_value(), o.decode),
                                                  .checksum = o.checksum,
                                                  .audio = o.audio,
                                                  // Loaded only for a movie whose sound is compressed.
                                                  .soundDecoders = SoundDecoders,
                                                  .noClobber = o.noClobber,
                                                  .creationTime = o.creationTime,
                                                  // Each path is printed as its file is whole.
                                                  .keepFilePaths = false});

  const ProgressView::Mode mode = o.quiet                        ? ProgressView::Mode::Quiet
                                  : ::isatty(STDERR_FILENO) == 1 ? ProgressView::Mode::Terminal
                                                                 : ProgressView::Mode::Plain;
  ProgressView progress(mode, err, action, terminalColumns());
  progress.setEscapesControlBytes(::isatty(STDERR_FILENO) == 1);

  const bool logToStderr = o.logFile && *o.logFile == "-";
  // The log reaches the system log only when asked: a batch of many frames would flood it.
  ns::ScopedLogSink sink([&](std::string_view message, ns::LogKind kind) {
    if (runReport && message.rfind("Warning: ", 0) == 0) runReport->noteWarning(message);
    if (o.syslog) ns::WriteToSystemLog(message, kind);
    if (logFile.is_open()) {
      logFile << message;
      if (message.empty() || message.back() != '\n') logFile << '\n';
      logFile.flush();
    }
    if (logToStderr) {
      progress.showMessage(message, true);
    } else if (kind == ns::LogKind::failure) {
      // A movie's failure is told once, with its reason, in the movie's result.
      if (!IsReportedWithItsMovie(message)) progress.showMessage(message, true);
    } else if (kind == ns::LogKind::warning) {
      progress.showMessage(message);  // -q hides warnings too; errors never
    } else if (o.verbose && !IsAboutTheProgramItself(message)) {
      progress.showMessage(message);
    }
  });

  // Where the paths come from: the sample movie, standard input alone, or the arguments (standard
  // input in the place of '-').
  std::vector<std::string> inputs = useStdinOnly ? std::vector<std::string>{"-"} : o.inputs;
  std::optional<std::string> sampleFolder;
  if (o.sample) {
    sampleFolder = o.outputDir ? std::optional<std::string>(*o.outputDir) : makeSampleFolder();
    if (!sampleFolder) {
      err << "mov2dpx: cannot make a folder for the sample movie: " << ns::SystemErrorText(errno) << "\n";
      return kExitFailed;
    }
    const std::string moviePath = *sampleFolder + "/sample.mov";
    std::string failedCall;
    const qt::OSErr status = MakeSampleMovie(moviePath, SampleMovieShape{}, &failedCall);
    if (status != qt::noErr) {
      err << "mov2dpx: could not write the sample movie " << moviePath << ": " << failedCall << " returned " << status
          << "\n";
      return kExitFailed;
    }
    if (!o.quiet) err << "Sample movie (10-bit RGB test pattern, timecode 01:00:00:00): " << moviePath << "\n";
    inputs = {moviePath};
  }
  bool readsStdin = false;
  for (const std::string& path : inputs) readsStdin = readsStdin || path == "-";
  std::unique_ptr<StandardInputPaths> stdinPaths;
  if (readsStdin) stdinPaths = std::make_unique<StandardInputPaths>(STDIN_FILENO, o.nullSeparated ? '\0' : '\n');
  ConvertInput input(
      inputs, stdinPaths.get(),
      [&](const std::string& refusal) {
        progress.showMessage("mov2dpx: " + refusal, true);
        if (runReport) runReport->noteFailure(refusal);
      },
      o.recursive);

  PathPrinter printer(STDOUT_FILENO, o.nullSeparated ? '\0' : '\n', [&] {
    action.stop();
    input.cancel();
  });
  action.setWrittenFileListener(&printer);
  if (runReport) {
    action.addFileSink(&recorder);
    const ConvertAsked asked{
        .outputDir = o.outputDir, .subfolders = o.subfolders, .checksum = o.checksum, .dryRun = o.dryRun};
    action.setMovieEndListener([&runReport, &recorder, asked](const QTToDPXAction::MovieOutcome& outcome) {
      runReport->addConversion(outcome, recorder, asked);
    });
  }
  // Paths from standard input may never end: nothing is kept per movie beyond what the exit status
  // needs (the report takes each movie as it ends).
  if (readsStdin) action.setKeepsEveryMovie(false);

  // From here a stop signal ends the wait for input, or the conversion after the frame in hand.
  StopSignals signals([&] {
    action.stop();
    input.cancel();
  });

  if (stdinPaths) {
    const StandardInputPaths::Start start = stdinPaths->waitForStart();
    if (start == StandardInputPaths::Start::canceled) return StopSignals::exitStatus();
    if (start == StandardInputPaths::Start::movieBytes) {
      return usageError(err, "standard input holds a movie, not a list of paths: give the movie as an argument");
    }
  }

  action.runWithSource(input);

  if (sampleFolder && !o.quiet) {
    const std::string where = o.outputDir ? *o.outputDir : *sampleFolder;
    err << "DPX files written to " << where << "\n";
  }

  const int status = exitStatusOf(action, input, printer, err);
  if (runReport) {
    runReport->addUnlistedFolders(action);
    if (!runReport->write(err) && status == kExitOk) return kExitFailed;
  }
  return status;
}

}  // namespace cli
