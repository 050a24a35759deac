// mov2dpx [convert]: plays the workflow host for QTToDPXAction. It builds the action's input from the
// arguments (or standard input), sets its parameters, runs it, prints the DPX paths it returns and
// tells by the exit status whether every movie converted completely.
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "action/QTToDPXAction.h"
#include "cli/commands.h"
#include "cli/convert_options.h"
#include "cli/interrupt_watcher.h"
#include "cli/log_messages.h"
#include "cli/progress_view.h"
#include "cli/sample_movie.h"
#include "platform/foundation/system_log.h"

#ifndef MOV2DPX_VERSION
#define MOV2DPX_VERSION "0.1.0"
#endif

namespace cli {
namespace {

// No path and a standard input that is a pipe or a file: the previous step of a pipeline hands
// its paths that way. A terminal (or /dev/null) is no such step.
bool stdinCarriesPaths() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode);
}

void readPaths(std::istream& in, am::List* out) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out->emplace_back(line);
  }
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
    out << "mov2dpx " << MOV2DPX_VERSION << "\n";
    return kExitOk;
  }
  if (o.outputDir) {
    struct stat st {};
    if (::stat(o.outputDir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return usageError(err, "output folder '" + *o.outputDir + "' does not exist");
    }
  }

  std::ofstream logFile;
  if (o.logFile && *o.logFile != "-") {
    logFile.open(*o.logFile, std::ios::app);
    if (!logFile) return usageError(err, "cannot open log file '" + *o.logFile + "'");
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

  const ProgressView::Mode mode = o.quiet                      ? ProgressView::Mode::Quiet
                                  : ::isatty(STDERR_FILENO) == 1 ? ProgressView::Mode::Terminal
                                                                 : ProgressView::Mode::Plain;
  ProgressView progress(mode, err, action, terminalColumns());

  const bool logToStderr = o.logFile && *o.logFile == "-";
  ns::SetSyslogEnabled(true);
  ns::ScopedLogSink sink([&](std::string_view message) {
    if (logFile.is_open()) {
      logFile << message;
      if (message.empty() || message.back() != '\n') logFile << '\n';
      logFile.flush();
    }
    if (logToStderr) {
      progress.showMessage(message, true);
    } else if (o.verbose || IsFailureMessage(message)) {
      progress.showMessage(message);
    }
  });

  InterruptWatcher interrupts([&action] { action.stop(); });
  // A Ctrl-C between the start of the run (which clears the cancel flag) and the first movie is
  // passed on as soon as the run shows its progress.
  am::Observation lateStop = params.addObserver([&action](const std::string& key, const am::Value& value) {
    if (key == QTToDPXAction::kProgressVisibleKey && value.boolValue() && InterruptWatcher::interrupted()) {
      action.stop();
    }
  });

  am::List input;
  std::optional<std::string> sampleFolder;
  const bool useStdinOnly = o.inputs.empty() && !o.sample && stdinCarriesPaths();
  if (o.sample || (o.inputs.empty() && !useStdinOnly)) {
    sampleFolder = makeSampleFolder();
    if (!sampleFolder) {
      err << "mov2dpx: cannot make a folder for the sample movie\n";
      return kExitFailed;
    }
    const std::string moviePath = *sampleFolder + "/sample.mov";
    std::string failedCall;
    const qt::OSErr status = MakeSampleMovie(moviePath, SampleMovieShape{}, &failedCall);
    if (status != qt::noErr) {
      err << "mov2dpx: could not write the sample movie " << moviePath << ": " << failedCall << " returned "
          << status << "\n";
      return kExitFailed;
    }
    if (!o.quiet) err << "Sample movie (10-bit RGB test pattern, timecode 01:00:00:00): " << moviePath << "\n";
    input.emplace_back(moviePath);
  } else if (useStdinOnly) {
    readPaths(std::cin, &input);
  } else {
    bool stdinRead = false;
    for (const std::string& path : o.inputs) {
      if (path == "-") {
        if (!stdinRead) readPaths(std::cin, &input);
        stdinRead = true;
      } else {
        input.emplace_back(path);
      }
    }
  }
  if (InterruptWatcher::interrupted()) return kExitCanceled;

  const am::Value result = action.runWithInput(am::Value(std::move(input)), nullptr, nullptr);

  if (const am::List* paths = result.list()) {
    const char end = o.nullSeparated ? '\0' : '\n';
    for (const am::Value& p : *paths) {
      if (const std::string* s = p.string()) out << *s << end;
    }
  }
  out.flush();

  if (sampleFolder && !o.quiet) {
    const std::string where = o.outputDir ? *o.outputDir : *sampleFolder;
    err << "DPX files written to " << where << "\n";
  }

  if (action.isCanceled() || InterruptWatcher::interrupted()) return kExitCanceled;
  if (!out) return kExitFailed;
  for (const QTToDPXAction::MovieOutcome& outcome : action.movieOutcomes()) {
    if (!outcome.complete()) return kExitFailed;
  }
  return kExitOk;
}

}  // namespace cli
